// Chapters: read in either form, written as a list of starts and titles.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace ZelMp4
{
    public sealed partial class Mp4File
    {
        /// <summary>The chapters a player shows: the QuickTime track's, else the Nero list.</summary>
        public IList<Chapter> Chapters
        {
            get {
                return GetChapters(ChapterKinds.Any);
            }
        }

        /// <summary>The chapters of one form (QuickTime, Nero, or Any).</summary>
        public IList<Chapter> GetChapters(ChapterKinds kind)
        {
            UIntPtr count = UIntPtr.Zero;
            int found = 0;
            Run(null, h => Native.zelmp4_chapter_count(h, (int)kind, out count, out found));
            var chapters = new List<Chapter>();
            for (ulong i = 0; i < count.ToUInt64(); ++i)
            {
                var index = new UIntPtr(i);
                chapters.Add(ReadBuffer(
                    null,
                    (Mp4FileHandle h, out IntPtr block) =>
                        Native.zelmp4_chapter_get(h, (int)kind, index, out block),
                    block =>
                    {
                        var chapter = (NativeChapter)Marshal.PtrToStructure(block, typeof(NativeChapter));
                        return new Chapter((long)chapter.startMs, (long)chapter.durationMs,
                                           Utf8.Decode(chapter.title, (long)chapter.titleLength.ToUInt64()),
                                           (ChapterKinds)found);
                    }));
            }
            return chapters.AsReadOnly();
        }

        /// <summary>
        /// Queues a new chapter list in place of the chapters of the chosen
        /// forms (Any: both). Starts are milliseconds, ascending; an empty
        /// list removes the chapters.
        /// </summary>
        public void SetChapters(IEnumerable<ChapterMark> chapters, ChapterKinds kinds = ChapterKinds.Any)
        {
            if (chapters == null)
                throw ZelMp4Exception.Create(Status.Misuse, 0, "no chapter list");
            var titles = new List<string>();
            var starts = new List<ulong>();
            foreach (ChapterMark mark in chapters)
            {
                if (mark.StartMs < 0)
                    throw ZelMp4Exception.Create(Status.Invalid, 0,
                                                 "a chapter starts at " + mark.StartMs + " ms");
                titles.Add(mark.Title);
                starts.Add((ulong)mark.StartMs);
            }
            using (var native = new Utf8Array(titles, "a chapter title"))
            {
                Run(null, h => Native.zelmp4_set_chapters(h, (int)kinds, native.Pointers, starts.ToArray(),
                                                          new UIntPtr((uint)titles.Count)));
            }
        }

        /// <summary>Queues the removal of the chapters of the chosen forms.</summary>
        public void RemoveChapters(ChapterKinds kinds = ChapterKinds.Any)
        {
            Run(null, h => Native.zelmp4_remove_chapters(h, (int)kinds));
        }
    }
}
