// SPDX-License-Identifier: MIT
// MorvoxUsb.cs - the Morvox USB speech synthesizer access library for C#
// (.NET Framework 2.0 and later, .NET Core and .NET 5 and later, on Windows).
//
// Add this file to your project, and put the DLL of your process's bitness
// beside your program: mxusbd64.dll for a 64-bit process, mxusbd.dll for a
// 32-bit one (an AnyCPU program ships both). MorvoxUsb calls the one that
// matches the process (IntPtr.Size); the 32-bit DLL's functions are
// __stdcall. The DLLs' own folder in the SDK is bin\x64 and bin\x86.
//
// The functions keep the names, arguments and results of mxusbd.h, which
// says what each does (docs\guide.md says how they fit together): int is
// int, unsigned int and UINT are uint, HWND is IntPtr (Control.Handle), and
// const unsigned char * is byte[].
//
//     if (MorvoxUsb.USBMX_OpenSynth() == 0) { /* no unit or driver */ }
//     foreach (byte b in Encoding.ASCII.GetBytes("Hello")) MorvoxUsb.USBMX_WriteByte(b);
//     MorvoxUsb.USBMX_WriteByte(MorvoxUsb.EndOfText);
//
// DllImport names its DLL with a constant, so each DLL has its own
// declarations (Native64, Native32) and the public functions pick one.
using System;
using System.Runtime.InteropServices;

namespace Morvox
{
    public static class MorvoxUsb
    {
        public const string Dll64 = "mxusbd64.dll";
        public const string Dll32 = "mxusbd.dll";

        /// <summary>Closes a text: the unit then speaks it and reports an index byte.</summary>
        public const int EndOfText = 0x0B;

        /// <summary>The six languages of USBMX_SelectLanguage, by number.</summary>
        public static readonly string[] Languages = {
            "U.S English", "British English", "Castillian Spanish",
            "Latin American Spanish", "French", "German" };

        static readonly bool Is64 = IntPtr.Size == 8;

        /// <summary>Opens the device if needed and starts the library's threads: 1 running, 0 no device (or no thread).</summary>
        public static int USBMX_OpenSynth()
        {
            return Is64 ? Native64.USBMX_OpenSynth() : Native32.USBMX_OpenSynth();
        }

        /// <summary>Stops speech and the library's threads and closes the device. Safe to call twice.</summary>
        public static void USBMX_CloseSynth()
        {
            if (Is64) Native64.USBMX_CloseSynth(); else Native32.USBMX_CloseSynth();
        }

        /// <summary>1 while the device channel is open, 0 while it is closed. Sends no request.</summary>
        public static int USBMX_CheckWdmStatus()
        {
            return Is64 ? Native64.USBMX_CheckWdmStatus() : Native32.USBMX_CheckWdmStatus();
        }

        /// <summary>The firmware version word, 0 to 65535; -1 when the request fails.</summary>
        public static int USBMX_GetFirmwareVersion()
        {
            return Is64 ? Native64.USBMX_GetFirmwareVersion() : Native32.USBMX_GetFirmwareVersion();
        }

        /// <summary>The driver's ready word; 0 when the channel is closed or the request fails.</summary>
        public static uint USBMX_ReadyCheck()
        {
            return Is64 ? Native64.USBMX_ReadyCheck() : Native32.USBMX_ReadyCheck();
        }

        /// <summary>Speaks one text byte through the speech filter (bytes above 126 are dropped). 0x0B ends a text.</summary>
        public static int USBMX_WriteByte(int value)
        {
            return Is64 ? Native64.USBMX_WriteByte(value) : Native32.USBMX_WriteByte(value);
        }

        /// <summary>Sends count bytes of bytes unfiltered: 1 when all were sent (also for count <= 0).</summary>
        public static int USBMX_WriteString(byte[] bytes, int count)
        {
            return Is64 ? Native64.USBMX_WriteString(bytes, count) : Native32.USBMX_WriteString(bytes, count);
        }

        /// <summary>Sends one byte unfiltered: 1 when the device took it.</summary>
        public static int USBMX_RawWriteByte(int value)
        {
            return Is64 ? Native64.USBMX_RawWriteByte(value) : Native32.USBMX_RawWriteByte(value);
        }

        /// <summary>Sends one out-of-band control byte.</summary>
        public static void USBMX_RawWriteByteImmediate(int value)
        {
            if (Is64) Native64.USBMX_RawWriteByteImmediate(value); else Native32.USBMX_RawWriteByteImmediate(value);
        }

        /// <summary>Stops speech and empties the received index bytes: 1 when the device took the stop byte.</summary>
        public static int USBMX_ShutUp()
        {
            return Is64 ? Native64.USBMX_ShutUp() : Native32.USBMX_ShutUp();
        }

        /// <summary>Pauses speech: 1 when the device took it.</summary>
        public static int USBMX_PauseSpeech()
        {
            return Is64 ? Native64.USBMX_PauseSpeech() : Native32.USBMX_PauseSpeech();
        }

        /// <summary>Resumes speech: 1 when the device took it.</summary>
        public static int USBMX_ResumeSpeech()
        {
            return Is64 ? Native64.USBMX_ResumeSpeech() : Native32.USBMX_ResumeSpeech();
        }

        /// <summary>Selects language 0 to 5 (see Languages); other numbers do nothing.</summary>
        public static void USBMX_SelectLanguage(int language)
        {
            if (Is64) Native64.USBMX_SelectLanguage(language); else Native32.USBMX_SelectLanguage(language);
        }

        /// <summary>The oldest index byte received, 0 to 254; -1 when none is waiting. Never waits.</summary>
        public static int USBMX_ReadByte()
        {
            return Is64 ? Native64.USBMX_ReadByte() : Native32.USBMX_ReadByte();
        }

        /// <summary>Clears the read-requested flag.</summary>
        public static void USBMX_DisableReadByte()
        {
            if (Is64) Native64.USBMX_DisableReadByte(); else Native32.USBMX_DisableReadByte();
        }

        /// <summary>Wakes the reader thread: nonzero when there was one to wake.</summary>
        public static int USBMX_ForceIndexRead()
        {
            return Is64 ? Native64.USBMX_ForceIndexRead() : Native32.USBMX_ForceIndexRead();
        }

        /// <summary>Halts index collection; a nonzero clear also empties the received bytes.</summary>
        public static void USBMX_HaltIndexes(int clear)
        {
            if (Is64) Native64.USBMX_HaltIndexes(clear); else Native32.USBMX_HaltIndexes(clear);
        }

        /// <summary>Resumes index collection; a nonzero clear first empties the received bytes.</summary>
        public static void USBMX_ResumeIndexes(int clear)
        {
            if (Is64) Native64.USBMX_ResumeIndexes(clear); else Native32.USBMX_ResumeIndexes(clear);
        }

        /// <summary>Posts each index byte to window as message (wParam = byte); IntPtr.Zero ends it. Returns 1.</summary>
        public static int USBMX_RegisterWindowIndexes(IntPtr window, uint message)
        {
            return Is64 ? Native64.USBMX_RegisterWindowIndexes(window, message) : Native32.USBMX_RegisterWindowIndexes(window, message);
        }

        static class Native64
        {
            [DllImport(Dll64)]
            internal static extern int USBMX_OpenSynth();

            [DllImport(Dll64)]
            internal static extern void USBMX_CloseSynth();

            [DllImport(Dll64)]
            internal static extern int USBMX_CheckWdmStatus();

            [DllImport(Dll64)]
            internal static extern int USBMX_GetFirmwareVersion();

            [DllImport(Dll64)]
            internal static extern uint USBMX_ReadyCheck();

            [DllImport(Dll64)]
            internal static extern int USBMX_WriteByte(int value);

            [DllImport(Dll64)]
            internal static extern int USBMX_WriteString([In] byte[] bytes, int count);

            [DllImport(Dll64)]
            internal static extern int USBMX_RawWriteByte(int value);

            [DllImport(Dll64)]
            internal static extern void USBMX_RawWriteByteImmediate(int value);

            [DllImport(Dll64)]
            internal static extern int USBMX_ShutUp();

            [DllImport(Dll64)]
            internal static extern int USBMX_PauseSpeech();

            [DllImport(Dll64)]
            internal static extern int USBMX_ResumeSpeech();

            [DllImport(Dll64)]
            internal static extern void USBMX_SelectLanguage(int language);

            [DllImport(Dll64)]
            internal static extern int USBMX_ReadByte();

            [DllImport(Dll64)]
            internal static extern void USBMX_DisableReadByte();

            [DllImport(Dll64)]
            internal static extern int USBMX_ForceIndexRead();

            [DllImport(Dll64)]
            internal static extern void USBMX_HaltIndexes(int clear);

            [DllImport(Dll64)]
            internal static extern void USBMX_ResumeIndexes(int clear);

            [DllImport(Dll64)]
            internal static extern int USBMX_RegisterWindowIndexes(IntPtr window, uint message);
        }

        static class Native32
        {
            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_OpenSynth();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern void USBMX_CloseSynth();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_CheckWdmStatus();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_GetFirmwareVersion();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern uint USBMX_ReadyCheck();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_WriteByte(int value);

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_WriteString([In] byte[] bytes, int count);

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_RawWriteByte(int value);

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern void USBMX_RawWriteByteImmediate(int value);

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_ShutUp();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_PauseSpeech();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_ResumeSpeech();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern void USBMX_SelectLanguage(int language);

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_ReadByte();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern void USBMX_DisableReadByte();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_ForceIndexRead();

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern void USBMX_HaltIndexes(int clear);

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern void USBMX_ResumeIndexes(int clear);

            [DllImport(Dll32, CallingConvention = CallingConvention.StdCall)]
            internal static extern int USBMX_RegisterWindowIndexes(IntPtr window, uint message);
        }
    }
}
