// The libzelmp4 calls as the library exports them, with structs laid out as
// its C header lays them out (natural alignment; size_t as UIntPtr, pointers
// as IntPtr). Texts go in as NUL-terminated UTF-8 byte arrays and come back
// as pointers, so no marshaller's idea of a string's encoding is involved.
using System;
using System.Runtime.InteropServices;

namespace ZelMp4
{
    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeOpenOptions
    {
        public uint size;
        public int lockWaitMs;
    }

    [UnmanagedFunctionPointer(CallingConvention.Cdecl)]
    internal delegate void NativeProgress(ulong copied, ulong total, IntPtr context);

    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeSaveOptions
    {
        public uint size;
        public IntPtr progress;
        public IntPtr progressContext;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeFailure
    {
        public uint size;
        public int status;
        public int systemError;
        public int fallback;
        public int cleanup;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeTrack
    {
        public uint size;
        public uint id;
        public int kind;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 5)]
        public byte[] handler;
        public byte enabled;
        public byte chapterTrack;
        public uint timeScale;
        public ulong mediaDuration;
        public uint movieTimeScale;
        public ulong presentedDuration;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeValue
    {
        public uint type;
        public uint locale;
        public IntPtr data;
        public ulong dataSize;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeItem
    {
        public uint size;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)]
        public byte[] codeBytes;
        public IntPtr key;
        public IntPtr mean;
        public IntPtr name;
        public uint valueCount;
        public IntPtr values;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeChapter
    {
        public uint size;
        public ulong startMs;
        public ulong durationMs;
        public IntPtr title;
        public UIntPtr titleLength;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeLayout
    {
        public uint size;
        public byte moovFirst;
        public byte fragmented;
        public ulong fileSize;
        public ulong moovOffset;
        public ulong moovSize;
        public ulong room;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct NativeKeyInfo
    {
        public UIntPtr structSize;
        public IntPtr name;
        public IntPtr itemKey;
        public IntPtr aliases;
        public IntPtr meaning;
        public int form;
        public long minimum;
        public long maximum;
        public IntPtr itemCodes;
        public IntPtr valueNames;
    }

    internal static class Native
    {
        // "zelmp4" is zelmp4.dll on Windows; on Linux Mono maps it to the
        // runtime package's libzelmp4.so.1 (ZelMp4.dll.config), and .NET
        // finds libzelmp4.so.
        const string Library = "zelmp4";
        const CallingConvention Call = CallingConvention.Cdecl;

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_version();

        [DllImport(Library, CallingConvention = Call)]
        public static extern IntPtr zelmp4_version_text();

        [DllImport(Library, CallingConvention = Call)]
        public static extern IntPtr zelmp4_status_message(int status);

        [DllImport(Library, CallingConvention = Call)]
        public static extern IntPtr zelmp4_fallback_message(int fallback);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_open(byte[] path, int mode, ref NativeOpenOptions options,
                                             out Mp4FileHandle file);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_close(Mp4FileHandle file);

        [DllImport(Library, CallingConvention = Call)]
        public static extern void zelmp4_free(IntPtr file);

        [DllImport(Library, CallingConvention = Call)]
        public static extern void zelmp4_buffer_free(IntPtr buffer);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_last_failure(Mp4FileHandle file, ref NativeFailure failure);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_track_count(Mp4FileHandle file, out UIntPtr count);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_track_get(Mp4FileHandle file, UIntPtr index, ref NativeTrack track);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_item_count(Mp4FileHandle file, out UIntPtr count);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_item_get(Mp4FileHandle file, UIntPtr index, out IntPtr item);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_get_text(Mp4FileHandle file, byte[] key, out IntPtr text,
                                                 out UIntPtr length);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_get_integer(Mp4FileHandle file, byte[] key, out long value);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_get_pair(Mp4FileHandle file, byte[] key, out uint number,
                                                 out uint total);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_get_bool(Mp4FileHandle file, byte[] key, out int value);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_get_genre(Mp4FileHandle file, out IntPtr genre);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_cover_count(Mp4FileHandle file, out UIntPtr count);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_cover_get(Mp4FileHandle file, UIntPtr index, out IntPtr data,
                                                  out UIntPtr size, out int format);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_chapter_count(Mp4FileHandle file, int kind, out UIntPtr count,
                                                      out int found);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_chapter_get(Mp4FileHandle file, int kind, UIntPtr index,
                                                    out IntPtr chapter);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_layout_get(Mp4FileHandle file, ref NativeLayout layout);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_set_text(Mp4FileHandle file, byte[] key, byte[] text);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_set_texts(Mp4FileHandle file, byte[] key, IntPtr[] texts,
                                                  UIntPtr count);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_set_integer(Mp4FileHandle file, byte[] key, long value);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_set_pair(Mp4FileHandle file, byte[] key, uint number, uint total);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_set_bool(Mp4FileHandle file, byte[] key, int value);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_set_genre(Mp4FileHandle file, byte[] genre);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_set_data(Mp4FileHandle file, byte[] key, uint type, byte[] data,
                                                 UIntPtr size);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_remove(Mp4FileHandle file, byte[] key);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_remove_all(Mp4FileHandle file);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_set_cover(Mp4FileHandle file, byte[] data, UIntPtr size, int format);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_add_cover(Mp4FileHandle file, byte[] data, UIntPtr size, int format);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_remove_cover(Mp4FileHandle file, UIntPtr index);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_set_chapters(Mp4FileHandle file, int kinds, IntPtr[] titles,
                                                     ulong[] startsMs, UIntPtr count);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_remove_chapters(Mp4FileHandle file, int kinds);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_pending(Mp4FileHandle file, out UIntPtr count);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_discard(Mp4FileHandle file);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_preview_save(Mp4FileHandle file, out int placement);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_save(Mp4FileHandle file, ref NativeSaveOptions options);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_key_count(out UIntPtr count);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_key_get(UIntPtr index, ref NativeKeyInfo info);

        [DllImport(Library, CallingConvention = Call)]
        public static extern int zelmp4_key_find(byte[] name, ref NativeKeyInfo info);
    }
}
