// Test files made with ffmpeg, copied afresh for each test, and ffprobe's
// view of a file as an independent reader.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Security.Cryptography;
using System.Text;

namespace ZelMp4.Tests
{
    sealed class Fixtures
    {
        readonly string folder;
        int copies;

        public Fixtures(string folder)
        {
            this.folder = folder;
            if (Directory.Exists(folder))
                Directory.Delete(folder, true);
            Directory.CreateDirectory(folder);
            // Three seconds of AAC at 44.1 kHz, the movie in front of the
            // media with no room beside it (the common download); and the
            // same with the movie after the media.
            Tool("ffmpeg", "-v error -f lavfi -i sine=frequency=440:duration=3 -c:a aac -b:a 32k " +
                               "-movflags +faststart " + Quote(Song));
            Tool("ffmpeg", "-v error -f lavfi -i sine=frequency=440:duration=3 -c:a aac -b:a 32k " +
                               Quote(SongMoovLast));
            Tool("ffmpeg", "-v error -f lavfi -i color=red:s=16x16 -frames:v 1 " +
                               Quote(Path.Combine(folder, "f.png")));
            Tool("ffmpeg", "-v error -f lavfi -i color=blue:s=16x16 -frames:v 1 " +
                               Quote(Path.Combine(folder, "b.jpg")));
            Png = File.ReadAllBytes(Path.Combine(folder, "f.png"));
            Jpeg = File.ReadAllBytes(Path.Combine(folder, "b.jpg"));
        }

        public string Folder
        {
            get {
                return folder;
            }
        }
        public string Song
        {
            get {
                return Path.Combine(folder, "song.m4a");
            }
        }
        public string SongMoovLast
        {
            get {
                return Path.Combine(folder, "song-moov-last.m4a");
            }
        }
        public byte[] Png { get; private set; }
        public byte[] Jpeg { get; private set; }

        // A fresh copy of a fixture, for one test to change.
        public string Copy(string fixture, string name = "copy")
        {
            string copy = Path.Combine(folder, name + (++copies) + Path.GetExtension(fixture));
            File.Copy(fixture, copy);
            return copy;
        }

        public string NewFile(byte[] content)
        {
            string path = Path.Combine(folder, "made" + (++copies) + ".m4a");
            File.WriteAllBytes(path, content);
            return path;
        }

        public static string Digest(string path)
        {
            using (var sha = SHA256.Create()) return Convert.ToBase64String(
                sha.ComputeHash(File.ReadAllBytes(path)));
        }

        // ffprobe's flat listing of the format and chapters: "format.tags.title" -> "Hello".
        public static Dictionary<string, string> Probe(string path)
        {
            var fields = new Dictionary<string, string>();
            string output = Tool("ffprobe", "-v error -show_format -show_chapters -of flat " + Quote(path));
            foreach (string line in output.Split('\n'))
            {
                int equals = line.IndexOf('=');
                if (equals < 0)
                    continue;
                string value = line.Substring(equals + 1);
                if (value.Length >= 2 && value[0] == '"')
                    value = value.Substring(1, value.Length - 2).Replace("\\\"", "\"").Replace("\\\\", "\\");
                fields[line.Substring(0, equals)] = value;
            }
            return fields;
        }

        static string Tool(string program, string arguments)
        {
            var start = new ProcessStartInfo(program, arguments);
            start.UseShellExecute = false;
            start.RedirectStandardOutput = true;
            start.StandardOutputEncoding = Encoding.UTF8;
            // ffmpeg is no part of a sanitizer run of the library.
            start.EnvironmentVariables.Remove("LD_PRELOAD");
            using (Process process = Process.Start(start))
            {
                string output = process.StandardOutput.ReadToEnd();
                process.WaitForExit();
                if (process.ExitCode != 0)
                    throw new CheckFailed(program + " " + arguments + " exited with " + process.ExitCode);
                return output;
            }
        }

        static string Quote(string path)
        {
            return "\"" + path + "\"";
        }
    }
}
