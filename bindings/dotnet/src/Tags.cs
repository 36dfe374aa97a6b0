// Tags by name: a key or alias of the library's key table, read and written
// in the key's value form (text, integer, number pair, flag, genre, covers).
using System;
using System.Collections;
using System.Collections.Generic;
using System.Linq;

namespace ZelMp4
{
    public sealed class Tags : IEnumerable<KeyValuePair<string, object>>
    {
        readonly Mp4File file;

        internal Tags(Mp4File file)
        {
            this.file = file;
        }

        /// <summary>
        /// The tag's value: a string (text and genre keys), a long (integer
        /// keys; setting takes a value's name too, "audiobook"), a NumberPair,
        /// a bool, or for the cover key the images as byte arrays (setting
        /// takes one image or a list). Reading a tag the file lacks throws
        /// ZelMp4NotFoundException; setting one queues it in the file.
        /// </summary>
        public object this[string name]
        {
            get
            {
                object value;
                if (!TryGetValue(name, out value))
                    throw ZelMp4Exception.Create(Status.NotFound, 0, name);
                return value;
            }
            set
            {
                Set(name, value);
            }
        }

        public bool TryGetValue(string name, out object value)
        {
            KeyInfo key = Resolve(name);
            value = Read(key, name);
            return value != null;
        }

        public bool Contains(string name)
        {
            object value;
            return TryGetValue(name, out value);
        }

        public string GetText(string name)
        {
            return (string)Get(name, ValueForm.Text, ValueForm.Genre);
        }
        public long GetInteger(string name)
        {
            return (long)Get(name, ValueForm.Integer);
        }
        public NumberPair GetPair(string name)
        {
            return (NumberPair)Get(name, ValueForm.Pair);
        }
        public bool GetFlag(string name)
        {
            return (bool)Get(name, ValueForm.Flag);
        }

        /// <summary>Queues the value: a string, an integer, a NumberPair or a bool, as the key's form
        /// asks.</summary>
        public void Set(string name, object value)
        {
            KeyInfo key = Resolve(name);
            switch (key.Form)
            {
            case ValueForm.Text:
                SetText(key, name, Expect<string>(key, name, value));
                break;
            case ValueForm.Genre:
                file.Run(name, h => Native.zelmp4_set_genre(
                                   h, Utf8.Encode(Expect<string>(key, name, value), name)));
                break;
            case ValueForm.Integer:
                SetInteger(key, name, value);
                break;
            case ValueForm.Pair:
                SetPair(key, name, Expect<NumberPair>(key, name, value));
                break;
            case ValueForm.Flag:
                bool flag = Expect<bool>(key, name, value);
                file.Run(name, h => Native.zelmp4_set_bool(h, Mp4File.Key(key.ItemKey), flag ? 1 : 0));
                break;
            case ValueForm.Cover:
                byte[] image = value as byte[];
                if (image == null && !(value is IEnumerable<byte[]>))
                    Expect<byte[]>(key, name, value);
                file.SetCovers(image != null ? new[] { image } : (IEnumerable<byte[]>)value);
                break;
            default:
                throw NoForm(key, name);
            }
        }

        /// <summary>Queues the removal of the tag: every item it stands for (a genre's name and
        /// number).</summary>
        public void Remove(string name)
        {
            foreach (string code in Resolve(name).ItemCodes)
                file.RemoveItem(code);
        }

        /// <summary>
        /// Every tag of the key table that the file holds, by the key's name.
        /// An item whose value does not fit its key's form (a tempo written as
        /// text by another tagger) is left out here; Items shows it as it is.
        /// </summary>
        public IEnumerator<KeyValuePair<string, object>> GetEnumerator()
        {
            foreach (KeyInfo key in Library.Keys)
            {
                object value;
                try
                {
                    value = Read(key, key.Name);
                }
                catch (ZelMp4ArgumentException e)
                {
                    if (e.Status != Status.Invalid)
                        throw;
                    continue;
                }
                if (value != null)
                    yield return new KeyValuePair<string, object>(key.Name, value);
            }
        }

        IEnumerator IEnumerable.GetEnumerator()
        {
            return GetEnumerator();
        }

        static KeyInfo Resolve(string name)
        {
            KeyInfo key = Library.FindKey(name);
            if (key == null)
                throw ZelMp4Exception.Create(Status.Invalid, 0, "no key is named \"" + name + "\"");
            return key;
        }

        object Get(string name, params ValueForm[] forms)
        {
            KeyInfo key = Resolve(name);
            if (Array.IndexOf(forms, key.Form) < 0)
                throw ZelMp4Exception.Create(
                    Status.Invalid, 0, name + " holds " + FormText(key.Form) + ", not " + FormText(forms[0]));
            object value = Read(key, name);
            if (value == null)
                throw ZelMp4Exception.Create(Status.NotFound, 0, name);
            return value;
        }

        // The value in its form's type; null when the file has no such item.
        object Read(KeyInfo key, string name)
        {
            byte[] itemKey = Mp4File.Key(key.ItemKey);
            int status;
            switch (key.Form)
            {
            case ValueForm.Text: {
                UIntPtr length = UIntPtr.Zero;
                return file.ReadBuffer(name,
                                       (Mp4FileHandle h, out IntPtr text) =>
                                           Native.zelmp4_get_text(h, itemKey, out text, out length),
                                       text => Utf8.Decode(text, (long)length.ToUInt64()), Status.NotFound);
            }
            case ValueForm.Genre:
                return file.ReadBuffer(name, Native.zelmp4_get_genre, Utf8.DecodeTerminated, Status.NotFound);
            case ValueForm.Integer: {
                long value = 0;
                status =
                    file.Run(name, h => Native.zelmp4_get_integer(h, itemKey, out value), Status.NotFound);
                return status == (int)Status.Ok ? (object)value : null;
            }
            case ValueForm.Pair: {
                uint number = 0, total = 0;
                status = file.Run(name, h => Native.zelmp4_get_pair(h, itemKey, out number, out total),
                                  Status.NotFound);
                return status == (int)Status.Ok ? (object) new NumberPair((int)number, (int)total) : null;
            }
            case ValueForm.Flag: {
                int flag = 0;
                status = file.Run(name, h => Native.zelmp4_get_bool(h, itemKey, out flag), Status.NotFound);
                return status == (int)Status.Ok ? (object)(flag != 0) : null;
            }
            case ValueForm.Cover: {
                IList<Cover> covers = file.Covers;
                return covers.Count == 0 ? null : covers.Select(cover => cover.Data).ToArray();
            }
            default:
                throw NoForm(key, name);
            }
        }

        void SetText(KeyInfo key, string name, string text)
        {
            file.Run(name, h => Native.zelmp4_set_text(h, Mp4File.Key(key.ItemKey), Utf8.Encode(text, name)));
        }

        void SetInteger(KeyInfo key, string name, object value)
        {
            long number;
            string valueName = value as string;
            if (valueName != null && key.ValueNames.Count > 0)
            {
                if (!key.ValueNames.TryGetValue(valueName, out number))
                    throw ZelMp4Exception.Create(Status.Invalid, 0,
                                                 name + " takes a number or one of " +
                                                     string.Join(" ", key.ValueNames.Keys) + ", not \"" +
                                                     valueName + "\"");
                value = number;
            }
            if (value is bool || value is char || !(value is IConvertible) || value is string ||
                value is float || value is double || value is decimal)
                throw WrongType(key, name, value);
            try
            {
                number = Convert.ToInt64(value);
            }
            catch (OverflowException)
            {
                throw ZelMp4Exception.Create(Status.TooBig, 0, name + " = " + value);
            }
            if (number < key.Minimum || number > key.Maximum)
                throw ZelMp4Exception.Create(number > key.Maximum ? Status.TooBig : Status.Invalid, 0,
                                             name + " takes " + key.Minimum + " to " + key.Maximum +
                                                 ", not " + number);
            file.Run(name, h => Native.zelmp4_set_integer(h, Mp4File.Key(key.ItemKey), number));
        }

        void SetPair(KeyInfo key, string name, NumberPair pair)
        {
            if (pair.Number < 0 || pair.Total < 0)
                throw ZelMp4Exception.Create(Status.Invalid, 0, name + " = " + pair);
            file.Run(name, h => Native.zelmp4_set_pair(h, Mp4File.Key(key.ItemKey), (uint)pair.Number,
                                                       (uint)pair.Total));
        }

        static T Expect<T>(KeyInfo key, string name, object value)
        {
            if (value == null)
                throw ZelMp4Exception.Create(Status.Misuse, 0, name + " = null (Remove takes a tag away)");
            if (!(value is T))
                throw WrongType(key, name, value);
            return (T)value;
        }

        static ZelMp4Exception WrongType(KeyInfo key, string name, object value)
        {
            return ZelMp4Exception.Create(Status.Invalid, 0,
                                          name + " takes " + FormText(key.Form) + ", not " +
                                              (value == null ? "null" : value.GetType().Name));
        }

        static ZelMp4Exception NoForm(KeyInfo key, string name)
        {
            return ZelMp4Exception.Create(
                Status.Invalid, 0, name + " has no value form this binding knows (" + (int)key.Form + ")");
        }

        static string FormText(ValueForm form)
        {
            switch (form)
            {
            case ValueForm.Text:
            case ValueForm.Genre:
                return "text";
            case ValueForm.Integer:
                return "an integer";
            case ValueForm.Pair:
                return "a NumberPair";
            case ValueForm.Flag:
                return "a bool";
            case ValueForm.Cover:
                return "images (byte arrays)";
            default:
                return "form " + (int)form;
            }
        }
    }
}
