// What a file's reads hand back: plain values, copied out of the library's
// buffers, that stay valid after the file is closed.
using System;
using System.Collections.Generic;

namespace ZelMp4
{
    /// <summary>Chapter forms, to read one or to choose which to write (or'ed).</summary>
    [Flags]
    public enum ChapterKinds
    {
        /// <summary>Reading: the QuickTime track, else the Nero list; writing: both.</summary>
        Any = 1,
        QuickTime = 2,
        Nero = 4
    }

    /// <summary>Where a save would put the metadata.</summary>
    public enum Placement
    {
        Unchanged = 0,
        InPlace = 1,
        AtEnd = 2,
        Rewrite = 3,
        NoRoom = 4
    }

    public enum TrackKind
    {
        Other = 0,
        Audio = 1,
        Video = 2,
        Text = 3,
        Hint = 4,
        Meta = 5
    }

    /// <summary>Data types of item values; a cover's format is one of the image ones.</summary>
    public enum DataType
    {
        Implicit = 0,
        Utf8 = 1,
        Utf16 = 2,
        Gif = 12,
        Jpeg = 13,
        Png = 14,
        Integer = 21,
        Bmp = 27
    }

    /// <summary>A number and its total ("track 3 of 12"); 0 means not given.</summary>
    public struct NumberPair : IEquatable<NumberPair>
    {
        public NumberPair(int number, int total) : this()
        {
            Number = number;
            Total = total;
        }

        public int Number { get; private set; }
        public int Total { get; private set; }

        public bool Equals(NumberPair other)
        {
            return Number == other.Number && Total == other.Total;
        }
        public override bool Equals(object other)
        {
            return other is NumberPair && Equals((NumberPair)other);
        }
        public override int GetHashCode()
        {
            return Number * 65537 + Total;
        }
        public override string ToString()
        {
            return Number + "/" + Total;
        }
    }

    /// <summary>One value (data box) of an item.</summary>
    public sealed class ItemValue
    {
        internal ItemValue(uint type, uint locale, byte[] data)
        {
            Type = type;
            Locale = locale;
            Data = data;
        }

        /// <summary>A DataType or any other 24-bit type.</summary>
        public uint Type { get; private set; }
        public uint Locale { get; private set; }
        public byte[] Data { get; private set; }
    }

    /// <summary>One item of the file's item list.</summary>
    public sealed class Item
    {
        internal Item(byte[] code, string key, string mean, string name, IList<ItemValue> values)
        {
            Code = code;
            Key = key;
            Mean = mean;
            Name = name;
            Values = values;
        }

        /// <summary>The four code bytes as they stand.</summary>
        public byte[] Code { get; private set; }
        /// <summary>The key as the item calls take it ("\u00A9nam", "----:com.apple.iTunes:MOOD").</summary>
        public string Key { get; private set; }
        /// <summary>A freeform item's meaning; null otherwise.</summary>
        public string Mean { get; private set; }
        /// <summary>A freeform item's name; null otherwise.</summary>
        public string Name { get; private set; }
        public IList<ItemValue> Values { get; private set; }
    }

    public sealed class Cover
    {
        internal Cover(byte[] data, DataType format)
        {
            Data = data;
            Format = format;
        }

        public byte[] Data { get; private set; }
        /// <summary>Jpeg, Png, Bmp, Gif, or Implicit for another format.</summary>
        public DataType Format { get; private set; }
    }

    /// <summary>A chapter as the file holds it.</summary>
    public sealed class Chapter
    {
        internal Chapter(long startMs, long durationMs, string title, ChapterKinds kind)
        {
            StartMs = startMs;
            DurationMs = durationMs;
            Title = title;
            Kind = kind;
        }

        /// <summary>Milliseconds from the start: the sum of the durations before it.</summary>
        public long StartMs { get; private set; }
        public long DurationMs { get; private set; }
        public string Title { get; private set; }
        /// <summary>The form it was read from: QuickTime or Nero.</summary>
        public ChapterKinds Kind { get; private set; }
    }

    /// <summary>A chapter to write: where it starts and its title.</summary>
    public struct ChapterMark
    {
        public ChapterMark(long startMs, string title) : this()
        {
            StartMs = startMs;
            Title = title;
        }

        public long StartMs { get; private set; }
        public string Title { get; private set; }
    }

    public sealed class Track
    {
        internal Track(NativeTrack track)
        {
            Id = track.id;
            Kind = (TrackKind)track.kind;
            Handler = System.Text.Encoding.ASCII.GetString(track.handler, 0, 4);
            Enabled = track.enabled != 0;
            IsChapterTrack = track.chapterTrack != 0;
            TimeScale = track.timeScale;
            MediaDuration = (long)track.mediaDuration;
            MovieTimeScale = track.movieTimeScale;
            PresentedDuration = (long)track.presentedDuration;
        }

        public uint Id { get; private set; }
        public TrackKind Kind { get; private set; }
        /// <summary>The hdlr handler type as written ("soun", "vide", "text").</summary>
        public string Handler { get; private set; }
        public bool Enabled { get; private set; }
        /// <summary>A text track that holds the file's chapter titles.</summary>
        public bool IsChapterTrack { get; private set; }
        /// <summary>Media units per second.</summary>
        public uint TimeScale { get; private set; }
        /// <summary>In TimeScale units.</summary>
        public long MediaDuration { get; private set; }
        /// <summary>Units per second of PresentedDuration.</summary>
        public uint MovieTimeScale { get; private set; }
        /// <summary>The tkhd duration (edit list applied), in MovieTimeScale units.</summary>
        public long PresentedDuration { get; private set; }
    }

    /// <summary>Facts about where the metadata lies.</summary>
    public sealed class Layout
    {
        internal Layout(NativeLayout layout)
        {
            MoovFirst = layout.moovFirst != 0;
            Fragmented = layout.fragmented != 0;
            FileSize = (long)layout.fileSize;
            MoovOffset = (long)layout.moovOffset;
            MoovSize = (long)layout.moovSize;
            Room = (long)layout.room;
        }

        /// <summary>The moov box lies before all media (fast start).</summary>
        public bool MoovFirst { get; private set; }
        public bool Fragmented { get; private set; }
        public long FileSize { get; private set; }
        public long MoovOffset { get; private set; }
        /// <summary>Its size, header included.</summary>
        public long MoovSize { get; private set; }
        /// <summary>Bytes the moov may grow by and still be saved in place.</summary>
        public long Room { get; private set; }
    }

    /// <summary>A file's last failure.</summary>
    public struct Failure
    {
        internal Failure(NativeFailure failure) : this()
        {
            Status = (Status)failure.status;
            Errno = failure.systemError;
            Fallback = (Fallback)failure.fallback;
            Cleanup = (Status)failure.cleanup;
        }

        /// <summary>The status of the last call that failed; Ok if none.</summary>
        public Status Status { get; private set; }
        public int Errno { get; private set; }
        /// <summary>Why the last save gave up a rewrite.</summary>
        public Fallback Fallback { get; private set; }
        /// <summary>After SavedUntidy: why the old copy stayed.</summary>
        public Status Cleanup { get; private set; }
    }
}
