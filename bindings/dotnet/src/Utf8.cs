// UTF-8 both ways, by hand: older runtime profiles have no UTF-8 string
// marshalling, and a string the runtime encodes itself could silently turn
// a lone surrogate into U+FFFD where the caller should hear of it.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace ZelMp4
{
    internal static class Utf8
    {
        static readonly UTF8Encoding Strict = new UTF8Encoding(false, true);

        // The text and a NUL; null stays null, so that the library sees a null
        // argument and answers for it.
        public static byte[] Encode(string text, string what)
        {
            if (text == null)
                return null;
            byte[] bytes;
            try
            {
                bytes = Strict.GetBytes(text);
            }
            catch (EncoderFallbackException)
            {
                throw ZelMp4Exception.Create(Status.Invalid, 0, what + " is not valid Unicode text");
            }
            byte[] terminated = new byte[bytes.Length + 1];
            Buffer.BlockCopy(bytes, 0, terminated, 0, bytes.Length);
            return terminated;
        }

        // Text the library handed out: length bytes at pointer (a value may
        // hold NULs, so the length counts, not the first NUL). A file's bytes
        // that are not UTF-8 read as U+FFFD rather than failing the read.
        public static string Decode(IntPtr pointer, long length)
        {
            if (pointer == IntPtr.Zero)
                return null;
            if (length == 0)
                return string.Empty;
            byte[] bytes = new byte[length];
            Marshal.Copy(pointer, bytes, 0, bytes.Length);
            return Encoding.UTF8.GetString(bytes);
        }

        // Static text up to its NUL.
        public static string DecodeTerminated(IntPtr pointer)
        {
            if (pointer == IntPtr.Zero)
                return null;
            int length = 0;
            while (Marshal.ReadByte(pointer, length) != 0)
                ++length;
            return Decode(pointer, length);
        }
    }

    // NUL-terminated UTF-8 copies of several texts in unmanaged memory, for
    // calls that take an array of text pointers. A null text is a null
    // pointer, which the library refuses with its own status.
    internal sealed class Utf8Array : IDisposable
    {
        readonly IntPtr[] pointers;

        public Utf8Array(IList<string> texts, string what)
        {
            pointers = new IntPtr[texts.Count];
            try
            {
                for (int i = 0; i < texts.Count; ++i)
                {
                    byte[] bytes = Utf8.Encode(texts[i], what);
                    if (bytes == null)
                        continue;
                    pointers[i] = Marshal.AllocHGlobal(bytes.Length);
                    Marshal.Copy(bytes, 0, pointers[i], bytes.Length);
                }
            }
            catch
            {
                Dispose();
                throw;
            }
        }

        public IntPtr[] Pointers
        {
            get {
                return pointers;
            }
        }

        public void Dispose()
        {
            for (int i = 0; i < pointers.Length; ++i)
            {
                if (pointers[i] != IntPtr.Zero)
                    Marshal.FreeHGlobal(pointers[i]);
                pointers[i] = IntPtr.Zero;
            }
        }
    }
}
