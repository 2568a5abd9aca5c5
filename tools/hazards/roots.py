"""The functions that run script code: every path from native code into the game's code passes one.

Each entry is a qualified function name and why it runs script code. The call graph carries the
property to every caller (directly, through virtual calls, stored hooks, std::function callbacks and
the built-in tables).
"""

ROOTS = {
    'Code_ExecuteEvent': 'runs a code record: its byte code through the interpreter, or its compiled '
                         'function (events, scripts, room and instance creation code)',
    'VM_ExecCode': 'the interpreter entry: runs a code record\'s byte code',
    'VM_EvaluateExpression': 'runs a debugger expression\'s byte code with self and other',
    'Script_CallFunctionObject': 'calls a method object: a script function, a compiled function or a '
                                 'native one given by script code (valueOf, toString, callbacks)',
    'JS_CallGetter': 'calls a property getter, script code when the accessor was made by script',
    'JS_CallSetter': 'calls a property setter, script code when the accessor was made by script',
    'GC_CallDisposeMethod': 'calls an object\'s "@@Dispose@@" method, which a struct may define in script',
    'GC_CallDisposeProperty': 'calls the dispose property of a queued object: script code',
    'VM_CallMethodValue': 'calls a callable value from compiled code: a script, a method or a built-in',
    'VM_CallBuiltin': 'calls a built-in by index from compiled code; any built-in may run script code',
}

# The functions through which a conversion runs script code (a valueOf or toString, a getter or a
# setter), and the functions that convert an argument or a value; a report's family is guessed from
# them (see hazards.py: family).
CONVERSION_ENTRIES = {'F_JS_ToPrimitive', 'RValue_ToString', 'JS_CallGetter', 'JS_CallSetter',
                      'PropertyAccessor_Get', 'PropertyAccessor_Set'}
CONVERSION_PREFIXES = ('Arg_Get', 'RValue_To', 'JS_To', 'F_JS_To', 'JS_CallGetter', 'JS_CallSetter')
DISPOSE_ROOTS = {'GC_CallDisposeMethod', 'GC_CallDisposeProperty'}
