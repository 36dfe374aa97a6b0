// The binding against the library just built, on files ffmpeg made: every
// value form, covers, chapters (checked by ffprobe too), the bad-input
// table, and two threads editing two files.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Text;
using System.Threading;

namespace ZelMp4.Tests
{
    static class BindingTests
    {
        static Fixtures files;

        static int Main(string[] args)
        {
            files =
                new Fixtures(args.Length > 0 ? args[0] : Path.Combine(Path.GetTempPath(), "zelmp4-dotnet"));
            Console.WriteLine("libzelmp4 " + Library.VersionText);
            var tests = new List<KeyValuePair<string, Action>>();
            Action<string, Action> add = (name, test) =>
                tests.Add(new KeyValuePair<string, Action>(name, test));
            add("every value form round trips by name and alias", TagFormsRoundTrip);
            add("removing a tag leaves the others", TagRemovalKeepsTheRest);
            add("an item that does not fit its key's form", ItemNotFittingItsForm);
            add("raw items: freeform values and binary data", RawItems);
            add("covers: order, bytes and format", Covers);
            add("chapters: written, read back, seen by ffprobe", Chapters);
            add("tracks and layout match the file", TracksAndLayout);
            add("a rewrite reports progress and the preview writes nothing", PreviewAndProgress);
            add("an exception from progress comes after the save", ProgressExceptionAfterSave);
            add("disposing lets go of the editors' lock", DisposeReleasesLock);
            add("bad input: the library's status, no file changed", BadInput);
            add("two threads edit two files", TwoThreadsTwoFiles);
            return Runner.Run(tests);
        }

        // (name to write, value, another name of the same key to read it by, the value read)
        static readonly object[][] TagCases = {
            new object[] { "title", "Gr\u00fc\u00dfe \u266b", "name", "Gr\u00fc\u00dfe \u266b" },
            new object[] { "artist", "Someone", "ARTIST", "Someone" },
            new object[] { "album_artist", "Band", "albumartist", "Band" },
            new object[] { "tracknum", new NumberPair(3, 12), "track_number", new NumberPair(3, 12) },
            new object[] { "disc", new NumberPair(1, 2), "disk", new NumberPair(1, 2) },
            new object[] { "bpm", 128, "tempo", 128L },
            new object[] { "tv_season", 7L, "season", 7L },
            new object[] { "media_kind", "AudioBook", "mediakind", 2L },
            new object[] { "compilation", true, "compilation", true },
            new object[] { "genre", "Jazz", "genre", "Jazz" },
        };

        static void TagFormsRoundTrip()
        {
            string path = files.Copy(files.Song, "s\u00f6ng \u2603 "); // a path is UTF-8 too
            using (Mp4File file = Mp4File.Open(path, edit: true))
            {
                foreach (object[] row in TagCases)
                    file.Tags[(string)row[0]] = row[1];
                file.Tags["artwork"] = files.Png;
                Check.Equal(Status.Ok, file.Save(), "save");
                // The handle shows the saved state at once.
                Check.Equal("Someone", file.Tags.GetText("artist"), "artist after the save");
            }
            using (Mp4File file = Mp4File.Open(path))
            {
                foreach (object[] row in TagCases)
                    Check.Equal(row[3], file.Tags[(string)row[2]], (string)row[2]);
                Check.Equal(new NumberPair(3, 12), file.Tags.GetPair("tracknum"), "typed pair");
                Check.Equal(128L, file.Tags.GetInteger("tempo"), "typed integer");
                Check.Equal(true, file.Tags.GetFlag("compilation"), "typed flag");
                var covers = (byte[][])file.Tags["cover"];
                Check.Equal(1, covers.Length, "covers by name");
                Check.Bytes(files.Png, covers[0], "cover by name");
                // Listed by each key's own name, with the encoder ffmpeg wrote ("tool").
                var all = file.Tags.ToDictionary(tag => tag.Key, tag => tag.Value);
                Check.That(all.Keys.OrderBy(k => k).SequenceEqual(
                               new[] { "album_artist", "artist", "compilation", "cover", "disk", "genre",
                                       "media_kind", "name", "tempo", "tool", "tracknum", "tv_season" }),
                           "tags listed: " + string.Join(" ", all.Keys));
            }
            Dictionary<string, string> probe = Fixtures.Probe(path);
            Check.Equal("Gr\u00fc\u00dfe \u266b", probe["format.tags.title"], "ffprobe title");
            Check.Equal("3/12", probe["format.tags.track"], "ffprobe track");
            Check.Equal("Jazz", probe["format.tags.genre"], "ffprobe genre");
            Check.Equal("1", probe["format.tags.compilation"], "ffprobe compilation");
            Check.Equal("2", probe["format.tags.media_type"], "ffprobe media kind");
        }

        static void TagRemovalKeepsTheRest()
        {
            string path = files.Copy(files.Song);
            using (Mp4File file = Mp4File.Open(path, edit: true))
            {
                file.Tags["title"] = "Gone soon";
                file.Tags["artist"] = "Stays";
                file.Tags["genre"] = "Rock";
                file.Save();
                file.Tags.Remove("title");
                file.Tags.Remove("genre");
                Check.Equal("Gone soon", file.Tags["title"], "reads show the file until the save");
                file.Save();
                Check.That(!file.Tags.Contains("title"), "title removed");
                Check.That(!file.Tags.Contains("genre"), "genre removed");
                Check.Equal("Stays", file.Tags["artist"], "artist kept");
                Check.Fails<ZelMp4NotFoundException>(Status.NotFound, () => file.Tags.GetText("title"),
                                                     "read removed");
            }
        }

        static void ItemNotFittingItsForm()
        {
            string path = files.Copy(files.Song);
            using (Mp4File file = Mp4File.Open(path, edit: true))
            {
                file.SetItemTexts("tmpo", "fast");
                file.Tags["artist"] = "Someone";
                file.Save();
                Check.Fails<ZelMp4ArgumentException>(Status.Invalid, () => file.Tags["tempo"].ToString(),
                                                     "tempo");
                var names = file.Tags.Select(tag => tag.Key).ToList();
                Check.That(names.Contains("artist") && !names.Contains("tempo"),
                           "listed: " + string.Join(" ", names));
                Check.Equal("fast",
                            Encoding.UTF8.GetString(file.Items.Single(i => i.Key == "tmpo").Values[0].Data),
                            "the raw item");
            }
        }

        static void RawItems()
        {
            string path = files.Copy(files.Song);
            byte[] blob = { 0, 1, 2, 0xFF, 0 };
            using (Mp4File file = Mp4File.Open(path, edit: true))
            {
                file.SetItemTexts("----:com.apple.iTunes:MOOD", "calm", "w\u00e4rm");
                file.SetItem("\u00a9xyz", (uint)DataType.Implicit, blob);
                file.Tags["title"] = "T";
                file.Save();
            }
            using (Mp4File file = Mp4File.Open(path))
            {
                IList<Item> items = file.Items;
                Item mood = items.Single(item => item.Name == "MOOD");
                Check.Equal("com.apple.iTunes", mood.Mean, "freeform meaning");
                Check.Equal("----:com.apple.iTunes:MOOD", mood.Key, "freeform key");
                Check.Equal(2, mood.Values.Count, "freeform values");
                Check.Equal((uint)DataType.Utf8, mood.Values[1].Type, "value type");
                Check.Equal("w\u00e4rm", Encoding.UTF8.GetString(mood.Values[1].Data), "second value");
                Item raw = items.Single(item => item.Key == "\u00a9xyz");
                Check.Bytes(new byte[] { 0xA9, (byte)'x', (byte)'y', (byte)'z' }, raw.Code, "code bytes");
                Check.Bytes(blob, raw.Values[0].Data, "binary payload");
                Item title = items.Single(item => item.Key == "\u00a9nam");
                Check.That(title.Mean == null && title.Name == null, "a plain item has no meaning or name");
            }
        }

        static void Covers()
        {
            string path = files.Copy(files.Song);
            using (Mp4File file = Mp4File.Open(path, edit: true))
            {
                file.SetCovers(new[] { files.Png, files.Jpeg });
                file.Save();
                IList<Cover> covers = file.Covers;
                Check.Equal(2, covers.Count, "covers");
                Check.Bytes(files.Png, covers[0].Data, "first cover");
                Check.Equal(DataType.Png, covers[0].Format, "format told from the bytes");
                Check.Equal(DataType.Jpeg, covers[1].Format, "second format");
                // A new first cover takes the first one's place; the second stays behind it.
                file.SetCover(files.Jpeg, DataType.Jpeg);
                file.Save();
                covers = file.Covers;
                Check.Equal(2, covers.Count, "covers after a new first one");
                Check.Bytes(files.Jpeg, covers[0].Data, "new first cover");
                Check.Bytes(files.Jpeg, covers[1].Data, "second cover kept");
                file.RemoveCover(0);
                file.Save();
                Check.Equal(1, file.Covers.Count, "after removing one");
            }
        }

        static void Chapters()
        {
            string path = files.Copy(files.Song);
            var marks = new[] { new ChapterMark(0, "Intro"), new ChapterMark(1250, "Stra\u00dfe \u2014 2") };
            using (Mp4File file = Mp4File.Open(path, edit: true))
            {
                file.SetChapters(marks);
                file.Save();
            }
            using (Mp4File file = Mp4File.Open(path))
            {
                foreach (ChapterKinds kind in new[] { ChapterKinds.QuickTime, ChapterKinds.Nero })
                {
                    IList<Chapter> chapters = file.GetChapters(kind);
                    Check.Equal(2, chapters.Count, kind + " chapters");
                    for (int i = 0; i < 2; ++i)
                    {
                        Check.Equal(marks[i].StartMs, chapters[i].StartMs, kind + " start " + i);
                        Check.Equal(marks[i].Title, chapters[i].Title, kind + " title " + i);
                        Check.Equal(kind, chapters[i].Kind, "form read");
                    }
                    Check.Equal(1250L, chapters[0].DurationMs, kind + " first duration");
                    // The last one runs to the end of the three seconds of media.
                    Check.That(Math.Abs(chapters[1].StartMs + chapters[1].DurationMs - 3000) <= 50,
                               kind + " ends with the media: " + chapters[1].DurationMs);
                }
                Check.Equal(ChapterKinds.QuickTime, file.Chapters[0].Kind, "a player's choice");
            }
            Dictionary<string, string> probe = Fixtures.Probe(path);
            Check.Equal("Intro", probe["chapters.chapter.0.tags.title"], "ffprobe first title");
            Check.Equal(marks[1].Title, probe["chapters.chapter.1.tags.title"], "ffprobe second title");
            Check.Equal("1.250000", probe["chapters.chapter.1.start_time"], "ffprobe second start");

            using (Mp4File file = Mp4File.Open(path, edit: true))
            {
                file.RemoveChapters(ChapterKinds.Nero);
                file.Save();
                Check.Equal(0, file.GetChapters(ChapterKinds.Nero).Count, "Nero list removed");
                Check.Equal(2, file.GetChapters(ChapterKinds.QuickTime).Count, "QuickTime chapters kept");
            }
        }

        static void TracksAndLayout()
        {
            string path = files.Copy(files.SongMoovLast);
            using (Mp4File file = Mp4File.Open(path))
            {
                Track audio = file.Tracks.Single();
                Check.Equal(TrackKind.Audio, audio.Kind, "kind");
                Check.Equal("soun", audio.Handler, "handler");
                Check.Equal(44100u, audio.TimeScale, "time scale");
                Check.That(audio.Enabled && !audio.IsChapterTrack, "enabled, no chapter track");
                Check.That(Math.Abs((double)audio.PresentedDuration / audio.MovieTimeScale - 3.0) < 0.05,
                           "presented length " + audio.PresentedDuration + "/" + audio.MovieTimeScale);
                Layout layout = file.Layout;
                Check.Equal(new FileInfo(path).Length, layout.FileSize, "file size");
                Check.That(!layout.MoovFirst && !layout.Fragmented, "movie after the media, not fragmented");
                Check.Equal(layout.FileSize, layout.MoovOffset + layout.MoovSize, "moov is the last box");
            }
            using (Mp4File file = Mp4File.Open(files.Song))
                Check.That(file.Layout.MoovFirst, "fast-start file");
        }

        static void PreviewAndProgress()
        {
            string path = files.Copy(files.Song);
            string before = Fixtures.Digest(path);
            var calls = new List<long[]>();
            using (Mp4File file = Mp4File.Open(path, edit: true))
            {
                file.SetCover(new byte[64 * 1024].Concat(files.Png).ToArray(), DataType.Png);
                Check.Equal(Placement.Rewrite, file.PreviewSave(), "placement");
                Check.Equal(before, Fixtures.Digest(path), "the preview wrote nothing");
                Check.Equal(1, file.PendingEdits, "the queue stays");
                file.Save((copied, total) => calls.Add(new[] { copied, total }));
                Check.That(file.Layout.MoovFirst, "the movie stays in front");
            }
            // The library reports in pieces of many MiB: a small file's copy is one.
            Check.That(calls.Count > 0, "progress called");
            long media = calls[0][1];
            Check.That(media > 0 && media < new FileInfo(files.Song).Length, "the media's bytes: " + media);
            for (int i = 1; i < calls.Count; ++i)
            {
                Check.Equal(media, calls[i][1], "the same total each time");
                Check.That(calls[i][0] >= calls[i - 1][0], "progress ascends");
            }
            Check.Equal(media, calls[calls.Count - 1][0], "the last call: everything copied");
        }

        static void ProgressExceptionAfterSave()
        {
            string path = files.Copy(files.Song);
            try
            {
                using (Mp4File file = Mp4File.Open(path, edit: true))
                {
                    file.SetCover(new byte[64 * 1024].Concat(files.Png).ToArray(), DataType.Png);
                    file.Save((copied, total) =>
                              { throw new InvalidOperationException("from progress"); });
                }
                throw new CheckFailed("the exception from progress was lost");
            }
            catch (InvalidOperationException e)
            {
                Check.Equal("from progress", e.Message, "the caller's exception");
            }
            using (Mp4File file = Mp4File.Open(path))
                Check.Equal(1, file.Covers.Count, "the save went through");
        }

        static void DisposeReleasesLock()
        {
            string path = files.Copy(files.Song);
            Mp4File first = Mp4File.Open(path, edit: true);
            Check.Fails<ZelMp4FileException>(
                Status.Busy, () => Mp4File.Open(path, edit: true, waitMs: 0).Dispose(), "second editor");
            first.Dispose();
            first.Dispose(); // twice is harmless
            using (Mp4File second = Mp4File.Open(path, edit: true, waitMs: 0))
                Check.That(second.IsEditable, "open");
        }

        struct BadCase
        {
            public string What;
            public Status Status;
            public Type Class;
            public Action<Mp4File> Call;
        }

        static BadCase Bad<E>(string what, Status status, Action<Mp4File> call)
            where E : ZelMp4Exception
        {
            return new BadCase { What = what, Status = status, Class = typeof(E), Call = call };
        }

        static void BadInput()
        {
            string song = files.Copy(files.Song);
            using (Mp4File file = Mp4File.Open(song, edit: true))
            {
                file.Tags["title"] = "Before";
                file.SetChapters(new[] { new ChapterMark(0, "One") });
                file.Save();
            }
            string folder = Path.Combine(files.Folder, "a-folder.m4a");
            Directory.CreateDirectory(folder);
            byte[] whole = File.ReadAllBytes(files.SongMoovLast);
            string notMp4 = files.NewFile(Encoding.ASCII.GetBytes("this is no MP4 file at all, only text"));
            string cut = files.NewFile(whole.Take(whole.Length / 2).ToArray());
            string lone = "bad \ud800 surrogate";

            var onEditor = new[] {
                Bad<ZelMp4ArgumentException>("unknown tag name", Status.Invalid,
                                             f => f.Tags["no_such_key"] = "x"),
                Bad<ZelMp4ArgumentException>("null tag name", Status.Misuse, f => f.Tags[null] = "x"),
                Bad<ZelMp4ArgumentException>("null value", Status.Misuse, f => f.Tags["title"] = null),
                Bad<ZelMp4ArgumentException>("unknown value name", Status.Invalid,
                                             f => f.Tags["media_kind"] = "spaceship"),
                Bad<ZelMp4ArgumentException>("text for covers", Status.Invalid, f => f.Tags["cover"] = "x"),
                Bad<ZelMp4ArgumentException>("negative tempo", Status.Invalid, f => f.Tags["tempo"] = -1),
                Bad<ZelMp4ArgumentException>("text for an integer", Status.Invalid,
                                             f => f.Tags["tempo"] = "fast"),
                Bad<ZelMp4ArgumentException>("integer for text", Status.Invalid, f => f.Tags["title"] = 5),
                Bad<ZelMp4ArgumentException>("bool for a pair", Status.Invalid, f => f.Tags["disk"] = true),
                Bad<ZelMp4ArgumentException>("typed read of another form", Status.Invalid,
                                             f => f.Tags.GetInteger("title")),
                Bad<ZelMp4ArgumentException>("tempo out of range", Status.TooBig,
                                             f => f.Tags["tempo"] = 1L << 40),
                Bad<ZelMp4ArgumentException>("negative pair", Status.Invalid,
                                             f => f.Tags["tracknum"] = new NumberPair(-1, 2)),
                Bad<ZelMp4ArgumentException>("pair over 65535", Status.TooBig,
                                             f => f.Tags["tracknum"] = new NumberPair(70000, 0)),
                Bad<ZelMp4ArgumentException>("text not Unicode", Status.Invalid, f => f.Tags["title"] = lone),
                Bad<ZelMp4ArgumentException>("title not Unicode", Status.Invalid,
                                             f => f.SetChapters(new[] { new ChapterMark(0, lone) })),
                Bad<ZelMp4ArgumentException>("negative chapter start", Status.Invalid,
                                             f => f.SetChapters(new[] { new ChapterMark(-5, "x") })),
                Bad<ZelMp4ArgumentException>(
                    "chapters out of order", Status.Invalid,
                    f => f.SetChapters(new[] { new ChapterMark(900, "b"), new ChapterMark(100, "a") })),
                Bad<ZelMp4ArgumentException>("null chapter title", Status.Misuse,
                                             f => f.SetChapters(new[] { new ChapterMark(0, null) })),
                Bad<ZelMp4ArgumentException>(
                    "title over 1023 bytes",
                    Status.TooBig, f => f.SetChapters(new[] { new ChapterMark(0, new string('x', 1024)) })),
                Bad<ZelMp4ArgumentException>("null chapter list", Status.Misuse, f => f.SetChapters(null)),
                Bad<ZelMp4ArgumentException>("item key of three characters", Status.Invalid,
                                             f => f.SetItem("abc", 1, new byte[1])),
                Bad<ZelMp4ArgumentException>("type over 24 bits", Status.Invalid,
                                             f => f.SetItem("\u00a9xyz", 1u << 24, new byte[1])),
                Bad<ZelMp4ArgumentException>("null cover", Status.Misuse, f => f.AddCover(null)),
                Bad<ZelMp4ArgumentException>("a null among the covers", Status.Misuse,
                                             f => f.SetCovers(new[] { files.Png, null })),
                Bad<ZelMp4ArgumentException>("an empty cover among them", Status.Invalid,
                                             f => f.Tags["cover"] = new[] { files.Png, new byte[0] }),
                Bad<ZelMp4ArgumentException>("cover format not an image", Status.Invalid,
                                             f => f.AddCover(files.Png, DataType.Utf8)),
                Bad<ZelMp4ArgumentException>("negative cover index", Status.Invalid, f => f.RemoveCover(-1)),
                Bad<ZelMp4ArgumentException>("null texts", Status.Misuse,
                                             f => f.SetItemTexts("----:com.apple.iTunes:MOOD", null)),
                Bad<ZelMp4NotFoundException>("a tag the file lacks", Status.NotFound,
                                             f => f.Tags["artist"].ToString()),
            };
            string songDigest = Fixtures.Digest(song);
            using (Mp4File file = Mp4File.Open(song, edit: true))
            {
                foreach (BadCase bad in onEditor)
                    Run(bad, file);
                Check.Equal(0, file.PendingEdits, "no bad call queued an edit");
                file.Save();
                Check.Equal("Before", file.Tags["title"], "title unchanged");
            }
            Check.Equal(songDigest, Fixtures.Digest(song), "the file after the bad calls");

            using (Mp4File reader = Mp4File.Open(song))
            {
                Run(Bad<ZelMp4Exception>("edit on a reader", Status.ReadOnly, f => f.Tags["title"] = "x"),
                    reader);
                Run(Bad<ZelMp4Exception>("save on a reader", Status.ReadOnly, f => f.Save()), reader);
            }
            Mp4File closed = Mp4File.Open(song, edit: true);
            closed.Tags["title"] = "never saved";
            closed.Close();
            var onClosed = new[] {
                Bad<ZelMp4ClosedException>("read a closed file", Status.Closed,
                                           f => f.Tags["title"].ToString()),
                Bad<ZelMp4ClosedException>("save a closed file", Status.Closed, f => f.Save()),
                Bad<ZelMp4ClosedException>("chapters of a closed file", Status.Closed,
                                           f => f.Chapters.ToString()),
            };
            foreach (BadCase bad in onClosed)
                Run(bad, closed);
            closed.Dispose();
            foreach (BadCase bad in onClosed)
                Run(bad, closed);
            Run(Bad<ZelMp4ClosedException>("failure of a disposed file", Status.Closed,
                                           f => f.LastFailure.ToString()),
                closed);
            Check.Equal(songDigest, Fixtures.Digest(song), "the file after the closed calls");

            var opens = new[] {
                new object[] { "null path", null, Status.Misuse, typeof(ZelMp4ArgumentException) },
                new object[] { "missing file", Path.Combine(files.Folder, "none.m4a"), Status.NoSuchFile,
                               typeof(ZelMp4FileException) },
                new object[] { "a folder", folder, Status.NotRegular, typeof(ZelMp4FileException) },
                new object[] { "not MP4", notMp4, Status.NotMp4, typeof(ZelMp4FormatException) },
                new object[] { "cut in half", cut, Status.Truncated, typeof(ZelMp4FormatException) },
            };
            foreach (object[] open in opens)
            {
                string path = (string)open[1];
                string digest = path != null && File.Exists(path) ? Fixtures.Digest(path) : null;
                ZelMp4Exception e = Check.Fails<ZelMp4Exception>(
                    (Status)open[2], () => Mp4File.Open(path, edit: true).Dispose(), (string)open[0]);
                Check.Equal((Type)open[3], e.GetType(), (string)open[0] + ": class");
                if (digest != null)
                    Check.Equal(digest, Fixtures.Digest(path), (string)open[0] + ": unchanged");
            }
            ZelMp4Exception missing = Check.Fails<ZelMp4FileException>(
                Status.NoSuchFile, () => Mp4File.Open(Path.Combine(files.Folder, "none.m4a")), "errno");
            Check.Equal(2, missing.Errno, "ENOENT");
        }

        static void Run(BadCase bad, Mp4File file)
        {
            ZelMp4Exception e = Check.Fails<ZelMp4Exception>(bad.Status, () => bad.Call(file), bad.What);
            Check.Equal(bad.Class, e.GetType(), bad.What + ": class");
        }

        static void TwoThreadsTwoFiles()
        {
            string[] paths = { files.Copy(files.Song), files.Copy(files.SongMoovLast) };
            var failures = new Exception[2];
            var threads = new Thread[2];
            const int rounds = 8;
            for (int t = 0; t < 2; ++t)
            {
                int which = t;
                threads[t] = new Thread(() => {
                    try {
                        for (int round = 0; round < rounds; ++round) {
                            using (Mp4File file = Mp4File.Open(paths[which], edit: true)) {
                                file.Tags["title"] = "thread " + which + " round " + round;
                file.SetChapters(
                    new[] { new ChapterMark(0, "a" + round), new ChapterMark(1000 + round, "b" + which) });
                file.Save();
            }
        }
    }
    catch (Exception e)
    {
        failures[which] = e;
    }
});
threads[t].Start();
}
foreach (Thread thread in threads)
    thread.Join();
for (int t = 0; t < 2; ++t)
{
    Check.That(failures[t] == null, "thread " + t + ": " + failures[t]);
    using (Mp4File file = Mp4File.Open(paths[t]))
    {
        Check.Equal("thread " + t + " round " + (rounds - 1), file.Tags["title"], "last title");
        Check.Equal(1000L + rounds - 1, file.Chapters[1].StartMs, "last chapters");
    }
    Dictionary<string, string> probe = Fixtures.Probe(paths[t]);
    Check.Equal("b" + t, probe["chapters.chapter.1.tags.title"], "ffprobe sees thread " + t + "'s chapters");
}
}
}
}
