// What the loaded library tells without a file: its version, the texts of
// its statuses, and the table of tag names.
using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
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
        Genre = 5,
        /// <summary>Cover images (byte arrays).</summary>
        Cover = 6
    }

    /// <summary>One named key: what the tool and the bindings call an item.</summary>
    public sealed class KeyInfo
    {
        internal KeyInfo(NativeKeyInfo info)
        {
            Name = Utf8.DecodeTerminated(info.name);
            ItemKey = Utf8.DecodeTerminated(info.itemKey);
            Aliases = Words(Utf8.DecodeTerminated(info.aliases));
            Meaning = Utf8.DecodeTerminated(info.meaning);
            Form = (ValueForm)info.form;
            Minimum = info.minimum;
            Maximum = info.maximum;
            ItemCodes = Words(Utf8.DecodeTerminated(info.itemCodes) ?? ItemKey);
            var names = new Dictionary<string, long>(StringComparer.OrdinalIgnoreCase);
            foreach (string word in Words(Utf8.DecodeTerminated(info.valueNames)))
            {
                int equals = word.IndexOf('=');
                long number;
                // The first word of a name is the one to use.
                if (equals > 0 && long.TryParse(word.Substring(equals + 1), out number) &&
                    !names.ContainsKey(word.Substring(0, equals)))
                    names.Add(word.Substring(0, equals), number);
            }
            ValueNames = new ReadOnlyDictionary<string, long>(names);
        }

        static string[] Words(string list)
        {
            return (list ?? "").Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
        }

        /// <summary>The key, lower case ("title", "album_artist").</summary>
        public string Name { get; private set; }
        /// <summary>The item key the raw item calls take ("\u00A9nam",
        /// "----:com.apple.iTunes:ISRC").</summary>
        public string ItemKey { get; private set; }
        public string[] Aliases { get; private set; }
        /// <summary>One line describing the value.</summary>
        public string Meaning { get; private set; }
        public ValueForm Form { get; private set; }
        /// <summary>For Integer and Pair: the smallest value.</summary>
        public long Minimum { get; private set; }
        /// <summary>For Integer and Pair: the largest value.</summary>
        public long Maximum { get; private set; }
        /// <summary>Every item code the key stands for, ItemKey first (a genre is a name or a
        /// number).</summary>
        public string[] ItemCodes { get; private set; }
        /// <summary>For Integer keys whose numbers have names: "audiobook" to 2 (ASCII case
        /// ignored).</summary>
        public IDictionary<string, long> ValueNames { get; private set; }

        public override string ToString()
        {
            return Name;
        }
    }

    /// <summary>The library itself.</summary>
    public static class Library
    {
        /// <summary>major * 10000 + minor * 100 + patch of the library loaded.</summary>
        public static int Version
        {
            get {
                return Native.zelmp4_version();
            }
        }

        public static string VersionText
        {
            get {
                return Utf8.DecodeTerminated(Native.zelmp4_version_text());
            }
        }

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
                for (ulong i = 0; i < count.ToUInt64(); ++i)
                {
                    NativeKeyInfo info = NewKeyInfo();
                    Check(Native.zelmp4_key_get(new UIntPtr(i), ref info), null);
                    keys.Add(new KeyInfo(info));
                }
                return keys.AsReadOnly();
            }
        }

        /// <summary>The key a name, alias (ASCII case ignored) or item code stands for; null for
        /// none.</summary>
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
