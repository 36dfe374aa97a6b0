// An open MP4 or M4A file: reads show the file as opened or last saved;
// edits are queued and written together by Save().
using System;
using System.Collections.Generic;
using System.Runtime.ExceptionServices;
using System.Runtime.InteropServices;

namespace ZelMp4
{
    public sealed partial class Mp4File : IDisposable
    {
        readonly Mp4FileHandle handle;
        // One call at a time on a handle, as the library asks; different
        // files never wait for each other.
        readonly object gate = new object();

        Mp4File(Mp4FileHandle handle, string path, bool editable)
        {
            this.handle = handle;
            Path = path;
            IsEditable = editable;
            Tags = new Tags(this);
        }

        /// <summary>
        /// Opens a file for reading, or for editing (then no other editor, in
        /// any process, edits it until this one is closed). waitMs: how long
        /// to wait for another holder of the file; negative for the library's
        /// default of 5 seconds.
        /// </summary>
        public static Mp4File Open(string path, bool edit = false, int waitMs = -1)
        {
            var options = new NativeOpenOptions();
            options.size = (uint)Marshal.SizeOf(typeof(NativeOpenOptions));
            options.lockWaitMs = waitMs;
            Mp4FileHandle handle;
            int status =
                Native.zelmp4_open(Utf8.Encode(path, "the path"), edit ? 2 : 1, ref options, out handle);
            if (status == (int)Status.Ok)
                return new Mp4File(handle, path, edit);
            // A failed open still hands out a closed handle that tells why.
            using (handle)
            {
                Failure failure = handle.IsInvalid ? new Failure() : ReadFailure(handle);
                throw ZelMp4Exception.Create((Status)status, failure.Errno, path);
            }
        }

        public string Path { get; private set; }
        public bool IsEditable { get; private set; }

        /// <summary>Tags by the key table's names and aliases ("title", "tracknum", "bpm").</summary>
        public Tags Tags { get; private set; }

        /// <summary>Lets go of the file and its lock; edits not saved are dropped. Later calls fail as
        /// closed.</summary>
        public void Close()
        {
            lock (gate)
            {
                if (!handle.IsClosed)
                    Native.zelmp4_close(handle);
            }
        }

        /// <summary>Closes the file and releases the handle.</summary>
        public void Dispose()
        {
            lock (gate)
            {
                handle.Dispose();
            }
        }

        public IList<Track> Tracks
        {
            get {
                return ReadEach(Native.zelmp4_track_count,
                                index =>
                                {
                                    var track = new NativeTrack();
                                    track.size = (uint)Marshal.SizeOf(typeof(NativeTrack));
                                    track.handler = new byte[5];
                                    Run(null, h => Native.zelmp4_track_get(h, index, ref track));
                                    return new Track(track);
                                });
            }
        }

        public Layout Layout
        {
            get {
                var layout = new NativeLayout();
                layout.size = (uint)Marshal.SizeOf(typeof(NativeLayout));
                Run(null, h => Native.zelmp4_layout_get(h, ref layout));
                return new Layout(layout);
            }
        }

        /// <summary>The number of edits queued and not yet saved.</summary>
        public int PendingEdits
        {
            get {
                UIntPtr count = UIntPtr.Zero;
                Run(null, h => Native.zelmp4_pending(h, out count));
                return (int)count.ToUInt64();
            }
        }

        /// <summary>Drops the queued edits.</summary>
        public void DiscardEdits()
        {
            Run(null, h => Native.zelmp4_discard(h));
        }

        /// <summary>Where a save of the queued edits would put the metadata; nothing is written.</summary>
        public Placement PreviewSave()
        {
            int placement = 0;
            Run(null, h => Native.zelmp4_preview_save(h, out placement));
            return (Placement)placement;
        }

        /// <summary>
        /// Writes every queued edit, crash-consistently. progress(copied, total)
        /// is called during a save that rewrites the file; an exception it
        /// throws is thrown again once the save is over (the save itself goes
        /// on). Returns Ok, or SavedUntidy when the old copy of the metadata
        /// is left for the next save to clear.
        /// </summary>
        public Status Save(Action<long, long> progress = null)
        {
            Exception progressFailure = null;
            NativeProgress callback = null;
            if (progress != null)
            {
                callback = (copied, total, context) =>
                {
                    if (progressFailure != null)
                        return;
                    try
                    {
                        progress((long)copied, (long)total);
                    }
                    catch (Exception e)
                    {
                        progressFailure = e;
                    }
                };
            }
            var options = new NativeSaveOptions();
            options.size = (uint)Marshal.SizeOf(typeof(NativeSaveOptions));
            options.progress =
                callback == null ? IntPtr.Zero : Marshal.GetFunctionPointerForDelegate(callback);
            int status;
            try
            {
                status = Run(null, h => Native.zelmp4_save(h, ref options), Status.SavedUntidy);
            }
            finally
            {
                // The library holds the pointer only during the call.
                GC.KeepAlive(callback);
            }
            if (progressFailure != null)
                ExceptionDispatchInfo.Capture(progressFailure).Throw();
            return (Status)status;
        }

        /// <summary>The last failure the handle recorded.</summary>
        public Failure LastFailure
        {
            get {
                lock (gate)
                {
                    if (handle.IsClosed)
                        throw Closed();
                    return ReadFailure(handle);
                }
            }
        }

        // Runs one call on the handle; a status other than Ok (or the one
        // allowed) becomes the exception for it, with the cause the handle
        // recorded.
        internal int Run(string detail, Func<Mp4FileHandle, int> call, Status allowed = Status.Ok)
        {
            lock (gate)
            {
                if (handle.IsClosed)
                    throw Closed();
                int status = call(handle);
                if (status == (int)Status.Ok || status == (int)allowed)
                    return status;
                Failure failure = ReadFailure(handle);
                throw ZelMp4Exception.Create((Status)status, failure.Errno, failure.Fallback, detail);
            }
        }

        ZelMp4Exception Closed()
        {
            return ZelMp4Exception.Create(Status.Closed, 0, Path);
        }

        static Failure ReadFailure(Mp4FileHandle handle)
        {
            var failure = new NativeFailure();
            failure.size = (uint)Marshal.SizeOf(typeof(NativeFailure));
            return Native.zelmp4_last_failure(handle, ref failure) == (int)Status.Ok ? new Failure(failure)
                                                                                     : new Failure();
        }

        internal delegate int CountCall(Mp4FileHandle file, out UIntPtr count);

        // Each of a list the library counts, read by index.
        internal IList<T> ReadEach<T>(CountCall countCall, Func<UIntPtr, T> readOne)
        {
            UIntPtr count = UIntPtr.Zero;
            Run(null, h => countCall(h, out count));
            var list = new List<T>();
            for (ulong i = 0; i < count.ToUInt64(); ++i)
                list.Add(readOne(new UIntPtr(i)));
            return list.AsReadOnly();
        }

        internal delegate int BufferCall(Mp4FileHandle file, out IntPtr buffer);

        // Runs a call that hands out a buffer, reads the buffer (when the
        // status is Ok) and releases it, whatever the status.
        internal T ReadBuffer<T>(string detail, BufferCall call, Func<IntPtr, T> read,
                                 Status allowed = Status.Ok)
        {
            IntPtr buffer = IntPtr.Zero;
            try
            {
                int status = Run(detail, h => call(h, out buffer), allowed);
                return status == (int)Status.Ok ? read(buffer) : default(T);
            }
            finally
            {
                Native.zelmp4_buffer_free(buffer);
            }
        }

        internal static byte[] CopyBytes(IntPtr data, ulong size)
        {
            if (size > int.MaxValue)
                throw ZelMp4Exception.Create(Status.TooBig, 0, "a value of " + size + " bytes");
            byte[] bytes = new byte[size];
            if (size > 0)
                Marshal.Copy(data, bytes, 0, bytes.Length);
            return bytes;
        }

        internal static byte[] Key(string key)
        {
            return Utf8.Encode(key, "the item key");
        }
    }
}
