/* SPDX-License-Identifier: MIT */
/*
 * speak.cs - speaks one line on the Morvox USB synthesizer and prints the
 * index byte that the unit reports when it has spoken it.
 *
 *     csc speak.cs ..\bindings\MorvoxUsb.cs        (or add both to a project)
 *     speak [text...]                               (default "Hello from C#.")
 *
 * Put mxusbd64.dll (64-bit process) or mxusbd.dll (32-bit) beside speak.exe.
 * Exits 0 once the index byte came, 1 without the unit, 3 when none came
 * within 10 seconds.
 */
using System;
using System.Diagnostics;
using System.Threading;
using Morvox;

static class Speak
{
    static int Main(string[] args)
    {
        string text = args.Length > 0 ? string.Join(" ", args) : "Hello from C#.";
        if (MorvoxUsb.USBMX_OpenSynth() == 0) {
            Console.Error.WriteLine("speak: no unit: is the mxusb driver loaded and the unit plugged in?");
            return 1;
        }
        MorvoxUsb.USBMX_ResumeIndexes(1); /* only index bytes that come after this text */
        foreach (char c in text)
            if (c >= ' ' && c <= '~') /* the unit speaks the bytes 32 to 126 */
                MorvoxUsb.USBMX_WriteByte(c);
        MorvoxUsb.USBMX_WriteByte(MorvoxUsb.EndOfText);
        Stopwatch clock = Stopwatch.StartNew();
        while (clock.ElapsedMilliseconds < 10000) {
            int b = MorvoxUsb.USBMX_ReadByte();
            if (b >= 0) {
                Console.WriteLine("index byte 0x{0:X2}", b);
                MorvoxUsb.USBMX_CloseSynth();
                return 0;
            }
            Thread.Sleep(20);
        }
        Console.Error.WriteLine("speak: no index byte within 10 s");
        MorvoxUsb.USBMX_CloseSynth();
        return 3;
    }
}
