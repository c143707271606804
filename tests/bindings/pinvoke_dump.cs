// SPDX-License-Identifier: MIT
// pinvoke_dump.cs - lists what a compiled MorvoxUsb.cs declares, a line each:
//   import|DLL|ENTRY POINT|CALLING CONVENTION|RESULT|ARGUMENT,...   each DllImport
//   public|NAME|RESULT|ARGUMENT,...                                 each public function
//   loads|MESSAGE        what a call tried to load in this (64-bit) process
using System;
using System.Reflection;
using System.Runtime.InteropServices;

static class PinvokeDump
{
    static string Types(MethodInfo m)
    {
        string[] names = Array.ConvertAll(m.GetParameters(), p => p.ParameterType.FullName);
        return m.ReturnType.FullName + "|" + string.Join(",", names);
    }

    static int Main(string[] args)
    {
        Type api = Assembly.LoadFrom(args[0]).GetType("Morvox.MorvoxUsb", true);
        BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static;
        foreach (Type nested in api.GetNestedTypes(BindingFlags.NonPublic))
            foreach (MethodInfo m in nested.GetMethods(all)) {
                object[] found = m.GetCustomAttributes(typeof(DllImportAttribute), false);
                if (found.Length == 0)
                    continue;
                DllImportAttribute d = (DllImportAttribute)found[0];
                Console.WriteLine("import|{0}|{1}|{2}|{3}", d.Value, d.EntryPoint ?? m.Name, d.CallingConvention, Types(m));
            }
        foreach (MethodInfo m in api.GetMethods(BindingFlags.Public | BindingFlags.Static | BindingFlags.DeclaredOnly))
            Console.WriteLine("public|{0}|{1}", m.Name, Types(m));
        try {
            api.GetMethod("USBMX_CheckWdmStatus").Invoke(null, null);
        } catch (TargetInvocationException e) {
            Console.WriteLine("loads|{0}", e.InnerException.Message);
        }
        return 0;
    }
}
