// The library's statuses and the exceptions that carry them.
using System;

namespace ZelMp4
{
    /// <summary>Results of the library's calls (the values of zelmp4_status).</summary>
    public enum Status
    {
        Ok = 0,
        Misuse = 1,
        Invalid = 2,
        Closed = 3,
        ReadOnly = 4,
        NotFound = 5,
        TooBig = 6,
        NoMemory = 7,
        NoSuchFile = 8,
        NoPermission = 9,
        NotRegular = 10,
        NotMp4 = 11,
        Corrupt = 12,
        Truncated = 13,
        Busy = 14,
        NoRoom = 15,
        DiskFull = 16,
        SizeLimit = 17,
        Changed = 18,
        IoError = 19,
        Internal = 20,
        NoMovie = 21,
        /// <summary>Not an error: saved, but the old copy of the metadata is still to clear.</summary>
        SavedUntidy = 100
    }

    /// <summary>Why a save gave up writing a new file beside the old one.</summary>
    public enum Fallback
    {
        None = 0,
        HardLinks = 1,
        Folder = 2,
        Owner = 3,
        Attributes = 4,
        DiskRoom = 5,
        SizeLimit = 6,
        InUse = 7,
        WriteFailed = 8,
        Layout = 9
    }

    /// <summary>A failed call: the library's status, its text, and the cause the handle recorded.</summary>
    public class ZelMp4Exception : Exception
    {
        public ZelMp4Exception(Status status, int errno, Fallback fallback, string detail)
            : base(Compose(status, detail))
        {
            Status = status;
            Errno = errno;
            Fallback = fallback;
            StatusText = Library.StatusMessage(status);
        }

        /// <summary>The library's status.</summary>
        public Status Status { get; private set; }

        /// <summary>The library's own text for the status.</summary>
        public string StatusText { get; private set; }

        /// <summary>The errno of the failed file operation; 0 when none is known.</summary>
        public int Errno { get; private set; }

        /// <summary>For a failed save: why a rewrite was given up.</summary>
        public Fallback Fallback { get; private set; }

        static string Compose(Status status, string detail)
        {
            string text = Library.StatusMessage(status);
            return string.IsNullOrEmpty(detail) ? text : text + " (" + detail + ")";
        }

        // The exception class that fits the status.
        internal static ZelMp4Exception Create(Status status, int errno, string detail)
        {
            return Create(status, errno, Fallback.None, detail);
        }

        internal static ZelMp4Exception Create(Status status, int errno, Fallback fallback, string detail)
        {
            switch (status)
            {
            case Status.Misuse:
            case Status.Invalid:
            case Status.TooBig:
                return new ZelMp4ArgumentException(status, errno, fallback, detail);
            case Status.Closed:
                return new ZelMp4ClosedException(status, errno, fallback, detail);
            case Status.NotFound:
                return new ZelMp4NotFoundException(status, errno, fallback, detail);
            case Status.NotMp4:
            case Status.Corrupt:
            case Status.Truncated:
            case Status.NoMovie:
                return new ZelMp4FormatException(status, errno, fallback, detail);
            case Status.NoSuchFile:
            case Status.NoPermission:
            case Status.NotRegular:
            case Status.Busy:
            case Status.NoRoom:
            case Status.DiskFull:
            case Status.SizeLimit:
            case Status.Changed:
            case Status.IoError:
                return new ZelMp4FileException(status, errno, fallback, detail);
            default:
                return new ZelMp4Exception(status, errno, fallback, detail);
            }
        }
    }

    /// <summary>A null, out-of-range or malformed argument (Misuse, Invalid, TooBig).</summary>
    public class ZelMp4ArgumentException : ZelMp4Exception
    {
        public ZelMp4ArgumentException(Status status, int errno, Fallback fallback, string detail)
            : base(status, errno, fallback, detail)
        {
        }
    }

    /// <summary>A call on a file that was closed or disposed.</summary>
    public class ZelMp4ClosedException : ZelMp4Exception
    {
        public ZelMp4ClosedException(Status status, int errno, Fallback fallback, string detail)
            : base(status, errno, fallback, detail)
        {
        }
    }

    /// <summary>No such tag, item, cover, chapter or track.</summary>
    public class ZelMp4NotFoundException : ZelMp4Exception
    {
        public ZelMp4NotFoundException(Status status, int errno, Fallback fallback, string detail)
            : base(status, errno, fallback, detail)
        {
        }
    }

    /// <summary>The file is not MP4, or its structure is broken.</summary>
    public class ZelMp4FormatException : ZelMp4Exception
    {
        public ZelMp4FormatException(Status status, int errno, Fallback fallback, string detail)
            : base(status, errno, fallback, detail)
        {
        }
    }

    /// <summary>The file could not be found, opened, locked or written.</summary>
    public class ZelMp4FileException : ZelMp4Exception
    {
        public ZelMp4FileException(Status status, int errno, Fallback fallback, string detail)
            : base(status, errno, fallback, detail)
        {
        }
    }
}
