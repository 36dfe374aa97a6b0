// The native file handle: released with zelmp4_free exactly once, also when
// the caller forgets to dispose, and never while a call is using it.
using System;
using System.Runtime.InteropServices;

namespace ZelMp4
{
    public sealed class Mp4FileHandle : SafeHandle
    {
        Mp4FileHandle() : base(IntPtr.Zero, true)
        {
        }

        public override bool IsInvalid
        {
            get {
                return handle == IntPtr.Zero;
            }
        }

        protected override bool ReleaseHandle()
        {
            Native.zelmp4_free(handle);
            return true;
        }
    }
}
