// Raw items and covers: every item as the file holds it, and edits by item
// key with values of any type.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZelMp4
{
    public sealed partial class Mp4File
    {
        /// <summary>Every item of the file's item list, in file order.</summary>
        public IList<Item> Items
        {
            get {
                return ReadEach(Native.zelmp4_item_count,
                                index => ReadBuffer(null,
                                                    (Mp4FileHandle h, out IntPtr block) =>
                                                        Native.zelmp4_item_get(h, index, out block),
                                                    ReadItem));
            }
        }

        static Item ReadItem(IntPtr block)
        {
            var item = (NativeItem)Marshal.PtrToStructure(block, typeof(NativeItem));
            int valueSize = Marshal.SizeOf(typeof(NativeValue));
            var values = new List<ItemValue>();
            for (uint v = 0; v < item.valueCount; ++v)
            {
                var value = (NativeValue)Marshal.PtrToStructure(
                    new IntPtr(item.values.ToInt64() + v * valueSize), typeof(NativeValue));
                values.Add(new ItemValue(value.type, value.locale, CopyBytes(value.data, value.dataSize)));
            }
            return new Item(item.codeBytes, Utf8.DecodeTerminated(item.key), Utf8.DecodeTerminated(item.mean),
                            Utf8.DecodeTerminated(item.name), values.AsReadOnly());
        }

        /// <summary>Queues an item with one value of any 24-bit type, in place of every item with that
        /// key.</summary>
        public void SetItem(string key, uint type, byte[] data)
        {
            Run(key, h => Native.zelmp4_set_data(h, Key(key), type, data, Length(data)));
        }

        /// <summary>Queues an item with one text value per text (a freeform item with two artists).</summary>
        public void SetItemTexts(string key, params string[] texts)
        {
            if (texts == null)
            {
                Run(key, h => Native.zelmp4_set_texts(h, Key(key), null, UIntPtr.Zero));
                return;
            }
            using (var native = new Utf8Array(texts, "a text"))
            {
                Run(key, h => Native.zelmp4_set_texts(h, Key(key), native.Pointers,
                                                      new UIntPtr((uint)texts.Length)));
            }
        }

        /// <summary>Queues the removal of every item with this key ("covr" removes every cover).</summary>
        public void RemoveItem(string key)
        {
            Run(key, h => Native.zelmp4_remove(h, Key(key)));
        }

        /// <summary>Queues the removal of every item, covers included; chapters stay.</summary>
        public void RemoveAllItems()
        {
            Run(null, h => Native.zelmp4_remove_all(h));
        }

        /// <summary>The cover images, the first being the one players show.</summary>
        public IList<Cover> Covers
        {
            get {
                return ReadEach(Native.zelmp4_cover_count,
                                index =>
                                {
                                    UIntPtr size = UIntPtr.Zero;
                                    int format = 0;
                                    byte[] data = ReadBuffer(
                                        null,
                                        (Mp4FileHandle h, out IntPtr image) => Native.zelmp4_cover_get(
                                            h, index, out image, out size, out format),
                                        image => CopyBytes(image, size.ToUInt64()));
                                    return new Cover(data, (DataType)format);
                                });
            }
        }

        /// <summary>Queues these images as the file's covers, in this order, in place of its
        /// covers.</summary>
        public void SetCovers(IEnumerable<byte[]> images)
        {
            if (images == null)
                throw ZelMp4Exception.Create(Status.Misuse, 0, "no list of covers");
            // Several queued edits: an image the library would refuse is
            // refused before the first, so that none of them stays queued.
            var list = new List<byte[]>(images);
            foreach (byte[] image in list)
            {
                if (image == null)
                    throw ZelMp4Exception.Create(Status.Misuse, 0, "a null cover");
                if (image.Length == 0)
                    throw ZelMp4Exception.Create(Status.Invalid, 0, "an empty cover");
                if (image.Length > LargestValue)
                    throw ZelMp4Exception.Create(Status.TooBig, 0, "a cover of " + image.Length + " bytes");
            }
            RemoveItem("covr");
            foreach (byte[] image in list)
                AddCover(image);
        }

        // The most bytes one value may hold.
        const int LargestValue = 16 << 20;

        /// <summary>Queues a new first cover, in place of the first one (the others stay behind
        /// it).</summary>
        public void SetCover(byte[] image, DataType format = DataType.Implicit)
        {
            Run("the cover", h => Native.zelmp4_set_cover(h, image, Length(image), (int)format));
        }

        /// <summary>Queues one more cover, after the others; Implicit tells the format from the
        /// bytes.</summary>
        public void AddCover(byte[] image, DataType format = DataType.Implicit)
        {
            Run("the cover", h => Native.zelmp4_add_cover(h, image, Length(image), (int)format));
        }

        /// <summary>Queues the removal of one cover; those behind it move up.</summary>
        public void RemoveCover(int index)
        {
            if (index < 0)
                throw ZelMp4Exception.Create(Status.Invalid, 0, "cover index " + index);
            Run(null, h => Native.zelmp4_remove_cover(h, new UIntPtr((uint)index)));
        }

        static UIntPtr Length(byte[] data)
        {
            return new UIntPtr(data == null ? 0u : (uint)data.Length);
        }
    }
}
