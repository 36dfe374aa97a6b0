// What the loaded library tells without a file: its version, the texts of
// its statuses, and the table of tag names.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZelMp4
{
    /// <summary>How the value of a named key is given and stored.</summary>
    public enum ValueForm
    {
        Text = 1,
        Integer = 2,
        Pair = 3,
        Flag = 4,
        Genre = 5
    }

    /// <summary>One named key: what the tool and the bindings call an item.</summary>
    public sealed class KeyInfo
    {
        internal KeyInfo(NativeKeyInfo info)
        {
            Name = Utf8.DecodeTerminated(info.name);
            ItemKey = Utf8.DecodeTerminated(info.itemKey);
            string aliases = Utf8.DecodeTerminated(info.aliases) ?? "";
            Aliases = aliases.Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
            Meaning = Utf8.DecodeTerminated(info.meaning);
            Form = (ValueForm)info.form;
            Minimum = info.minimum;
            Maximum = info.maximum;
        }

        /// <summary>The key, lower case ("title", "album_artist").</summary>
        public string Name { get; private set; }
        /// <summary>The item key the raw item calls take ("\u00A9nam", "----:com.apple.iTunes:ISRC").</summary>
        public string ItemKey { get; private set; }
        public string[] Aliases { get; private set; }
        /// <summary>One line describing the value.</summary>
        public string Meaning { get; private set; }
        public ValueForm Form { get; private set; }
        /// <summary>For Integer and Pair: the smallest value.</summary>
        public long Minimum { get; private set; }
        /// <summary>For Integer and Pair: the largest value.</summary>
        public long Maximum { get; private set; }

        public override string ToString() { return Name; }
    }

    /// <summary>The library itself.</summary>
    public static class Library
    {
        /// <summary>major * 10000 + minor * 100 + patch of the library loaded.</summary>
        public static int Version { get { return Native.zelmp4_version(); } }

        public static string VersionText { get { return Utf8.DecodeTerminated(Native.zelmp4_version_text()); } }

        /// <summary>The library's English text of a status.</summary>
        public static string StatusMessage(Status status)
        {
            return Utf8.DecodeTerminated(Native.zelmp4_status_message((int)status));
        }

        /// <summary>The library's English text of a fallback reason.</summary>
        public static string FallbackMessage(Fallback fallback)
        {
            return Utf8.DecodeTerminated(Native.zelmp4_fallback_message((int)fallback));
        }

        /// <summary>Every named key, in the library's order.</summary>
        public static IList<KeyInfo> Keys
        {
            get {
                UIntPtr count;
                Check(Native.zelmp4_key_count(out count), null);
                var keys = new List<KeyInfo>();
                for (ulong i = 0; i < count.ToUInt64(); ++i) {
                    NativeKeyInfo info = NewKeyInfo();
                    Check(Native.zelmp4_key_get(new UIntPtr(i), ref info), null);
                    keys.Add(new KeyInfo(info));
                }
                return keys.AsReadOnly();
            }
        }

        /// <summary>The key a name, alias (ASCII case ignored) or item code stands for; null for none.</summary>
        public static KeyInfo FindKey(string name)
        {
            NativeKeyInfo info = NewKeyInfo();
            int status = Native.zelmp4_key_find(Utf8.Encode(name, "the key name"), ref info);
            if (status == (int)Status.NotFound)
                return null;
            Check(status, name);
            return new KeyInfo(info);
        }

        static NativeKeyInfo NewKeyInfo()
        {
            var info = new NativeKeyInfo();
            info.structSize = new UIntPtr((uint)Marshal.SizeOf(typeof(NativeKeyInfo)));
            return info;
        }

        static void Check(int status, string detail)
        {
            if (status != (int)Status.Ok)
                throw ZelMp4Exception.Create((Status)status, 0, detail);
        }
    }
}
