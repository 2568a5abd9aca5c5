"""Per-unit extraction for the hazard analysis.

One translation unit is parsed with libclang; every function defined in a file under the source root
gives a record: its callees (direct, virtual, through a pointer, a std::function or a stored hook),
the functions whose address it takes (and where it stores them), and an event program: its takes,
calls, uses, scope ends and control flow, in evaluation order, which hazards.py runs once it knows
which callees can run script code.

Besides its locals, a function tracks the pointer fields of its own structs, of its parameters'
structs and of its object, and the count fields of its own structs (var ids made by field_var: a field
a callee sets or reads is found by the same id), the integer globals it uses as an index (read or
changed, then used as an index), and the counts it reads in a comparison: a local compared with a
count is bounded by it (its use as an index into the counted container is a use of the count), as is
a constant the count was compared with.

Program nodes (tuples):
  ('def', var, take, line)      var (re)assigned; take is (line, text) for a take, ('alias', var) for
                                a copy of another tracked local, ('param', index) for a pointer
                                parameter on entry, None for a fresh value
  ('use', var, line, mode)      var read; mode says how: 'member' (read through: a member, *, []),
                                'cmp' (compared), 'index' (an index into storage outside the function),
                                'arg' (handed to a callee or into arithmetic), None (copied)
  ('kill', var)                 var gone (a lock released, a scope left)
  ('reset', base)               a struct of the function set whole: its fields are gone
  ('call', line, targets, name, refs)
                                a call; targets are keys the call graph resolves, refs what each
                                argument hands over (a tracked local, or a take made in place), and
                                the structs whose fields the callee may read or set: (index,
                                ('struct', base)) with index -1 for the object of a method, (index,
                                ('out', var)) for a local pointer whose address is handed over
  ('lambda', key)               a lambda made here (a call's argument: the call may run it)
  ('alt', [prog, ...])          one of the branches runs (if/else, ?:, &&, ||)
  ('loop', cond, body, inc, do) a loop: cond, body and inc run again on the next turn
  ('switch', cond, body)        body holds ('case',) marks, each reached from the switch
  ('try', body, [handler, ...])
  ('break',) ('cont',) ('ret',) ('throw',)
"""

import os
import re

import clang.cindex as ci

K = ci.CursorKind
T = ci.TypeKind

FUNCTION_KINDS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.FUNCTION_TEMPLATE,
                  K.CONVERSION_FUNCTION}
SCOPE_KINDS = {K.NAMESPACE, K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.UNION_DECL,
               K.LINKAGE_SPEC, K.UNEXPOSED_DECL, K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}
CLASS_KINDS = {K.CLASS_DECL, K.STRUCT_DECL, K.CLASS_TEMPLATE, K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}
WRAPPERS = {K.UNEXPOSED_EXPR, K.PAREN_EXPR, K.CSTYLE_CAST_EXPR, K.CXX_STATIC_CAST_EXPR,
            K.CXX_REINTERPRET_CAST_EXPR, K.CXX_CONST_CAST_EXPR, K.CXX_FUNCTIONAL_CAST_EXPR,
            K.CXX_DYNAMIC_CAST_EXPR}
CLEAN_VALUES = {K.CXX_NULL_PTR_LITERAL_EXPR, K.GNU_NULL_EXPR, K.INTEGER_LITERAL, K.STRING_LITERAL,
                K.CHARACTER_LITERAL, K.FLOATING_LITERAL, K.CXX_BOOL_LITERAL_EXPR, K.CXX_NEW_EXPR,
                K.CXX_THIS_EXPR, K.LAMBDA_EXPR}
INTEGER_KINDS = {T.INT, T.UINT, T.LONG, T.ULONG, T.LONGLONG, T.ULONGLONG, T.SHORT, T.USHORT}
LOCK_TYPE = re.compile(r'\b(MutexLock|OggLock|lock_guard|unique_lock|scoped_lock)\b')
ITERATOR_TYPE = re.compile(r'iterator', re.I)
COUNT_NAME = re.compile(r'(size|count|length|len|num|capacity|used)(Of[A-Z]\w*)?$', re.I)
LOCK_ENTERS = ('Lock', 'lock', 'Mutex_Lock')
LOCK_LEAVES = ('Unlock', 'unlock', 'Mutex_Unlock')
COMPARISONS = {'<', '<=', '>', '>=', '==', '!='}
STATEMENTS = {K.COMPOUND_STMT, K.DECL_STMT, K.IF_STMT, K.WHILE_STMT, K.DO_STMT, K.FOR_STMT,
              K.CXX_FOR_RANGE_STMT, K.SWITCH_STMT, K.CASE_STMT, K.DEFAULT_STMT, K.BREAK_STMT,
              K.CONTINUE_STMT, K.RETURN_STMT, K.CXX_TRY_STMT, K.LABEL_STMT, K.NULL_STMT, K.GOTO_STMT}
# Member calls that read what a slot (an atomic, a container, a smart pointer) holds, and those that
# write into it.
READS = {'load', 'exchange', 'get', 'at', 'front', 'back', 'operator[]', 'operator*', 'operator->', 'value'}
WRITES = {'store', 'exchange', 'push_back', 'emplace_back', 'push_front', 'emplace', 'insert', 'assign',
          'operator='}
MARKER = re.compile(r'//\s*hazards:\s*no-script\b')
# Functions that hand out fresh memory, and the makers of a fresh object (Type_Create, Type_New): what
# they answer is the holder's own, no take.
ALLOCATIONS = {'MemoryManager_Alloc', 'MemoryManager_AllocAligned', 'MemoryManager_Realloc', 'malloc',
               'calloc', 'realloc', 'strdup'}
MAKER = re.compile(r'^[A-Za-z0-9]+_(Create|New)$')
# A value: what its fields point at is its own (a counted string or array, a collected object), so they
# are tracked as no struct's fields.
VALUE_RECORDS = {'RValue'}
# The conversions to a number that run script code only for an object (its valueOf), the kind that
# marks one and the function that reads a value's kind: a conversion of a value the function has
# tested not to be an object runs none.
NUMBER_CONVERSIONS = {'RValue_ToReal', 'RValue_ToInt32', 'RValue_ToInt64', 'RValue_ToBool'}
OBJECT_KIND = 'RVK_OBJECT'
KIND_READER = 'RValue_GetKind'
# Separates the alternatives of a slot's source: the first one that holds anything is what it holds.
PICK = '\x00'
# Separates a call's callee from the slots of its arguments in a 'call:' source.
CALL_SITE = '\x01'
# Separates the parts of a field's var id: 'fld', the base ('this', 'p<index>' for a parameter, a
# local's usr) and the field ('*' for what an out-parameter points at).
FIELD_SEP = '\x02'
# The prefixes of the var ids of globals used as indexes and of counts read in place, and of the text of
# a global's take: it counts only where it is used as an index.
GLOBAL_VAR = 'glob:'
COUNT_VAR = 'len:'
GLOBAL_TAKE = 'the global '


def field_vid(base, field):
    return FIELD_SEP.join(('fld', base, field))


def field_parts(vid):
    """(base, field) of a field's var id, else None."""
    parts = vid.split(FIELD_SEP)
    return (parts[1], parts[2]) if len(parts) == 3 and parts[0] == 'fld' else None


def base_index(base):
    """The parameter index a field's base stands for (-1: the object of a method), else None."""
    if base == 'this':
        return -1
    if base.startswith('p') and base[1:].isdigit():
        return int(base[1:])
    return None


def pseudo(vid):
    """Whether a var id is one of a field, a global or a count read in place (no scope ends it)."""
    return vid.startswith(('fld' + FIELD_SEP, GLOBAL_VAR, COUNT_VAR))

_lib = ci.conf.lib


def specialized_template(cursor):
    try:
        t = _lib.clang_getSpecializedCursorTemplate(cursor)
    except Exception:  # noqa: BLE001 - older bindings
        return None
    return t if t is not None and not t.kind.is_invalid() else None


def function_id(cursor):
    t = specialized_template(cursor)
    if t is not None:
        cursor = t
    return cursor.get_usr()


def strip(c):
    while c is not None and c.kind in WRAPPERS:
        kids = list(c.get_children())
        if not kids:
            return c
        c = kids[-1]
    return c


def qualified(cursor):
    parts = []
    c = cursor
    while c is not None and c.kind != K.TRANSLATION_UNIT:
        if c.kind in FUNCTION_KINDS or c.kind in CLASS_KINDS or c.kind == K.NAMESPACE:
            parts.append(c.spelling or '(anonymous)')
        c = c.semantic_parent
    return '::'.join(reversed(parts))


def params_key(types):
    return '(' + ', '.join(t.get_canonical().spelling for t in types) + ')'


_holds = {}


def holds_pointers(t, depth=0):
    """Whether a value of record type t keeps pointers (fields, or the elements of a container)."""
    t = t.get_canonical()
    if t.kind == T.POINTER:
        return t.get_pointee().get_canonical().kind not in (T.FUNCTIONPROTO, T.FUNCTIONNOPROTO, T.CHAR_S,
                                                            T.SCHAR, T.UCHAR, T.CHAR_U)
    if t.kind != T.RECORD or depth > 2:
        return False
    key = t.spelling
    if key in _holds:
        return _holds[key]
    _holds[key] = False
    n = t.get_num_template_arguments()
    if n > 0:
        got = any(holds_pointers(t.get_template_argument_type(i), depth + 1) for i in range(n)
                  if t.get_template_argument_type(i).kind != T.INVALID)
        if key.startswith(('std::basic_string', 'std::allocator', 'std::function', 'std::unique_ptr',
                           'std::shared_ptr', 'std::atomic')):
            got = False
    else:
        got = any(holds_pointers(f.type, depth + 1) for f in t.get_declaration().get_children()
                  if f.kind == K.FIELD_DECL)
    _holds[key] = got
    return got


# What own_object answers for an object a call returned by value: the expression's own temporary.
TEMPORARY = 'temporary'
# Methods of the standard containers that hand out the container's own elements.
OWN_ELEMENTS = {'data', 'begin', 'end', 'cbegin', 'cend', 'rbegin', 'rend', 'front', 'back', 'at', 'operator[]',
                'c_str'}
_own = {}


def hands_own_storage(method):
    """Whether a method answers a place inside its own object: a standard container's element, or a
    member (of a fixed array) of its class, as its one statement returns it."""
    if method is None or method.kind != K.CXX_METHOD:
        return False
    usr = method.get_usr()
    if usr in _own:
        return _own[usr]
    got = False
    parent = method.semantic_parent
    if method.spelling in OWN_ELEMENTS and parent is not None and qualified(parent).startswith('std::'):
        got = True
    else:
        d = method.get_definition() or method
        body = next((k for k in d.get_children() if k.kind == K.COMPOUND_STMT), None)
        stmts = list(body.get_children()) if body is not None else []
        if len(stmts) == 1 and stmts[0].kind == K.RETURN_STMT:
            e = strip(next(iter(stmts[0].get_children()), None))
            if e is not None and e.kind == K.UNARY_OPERATOR:
                e = strip(next(iter(e.get_children()), None))
            if e is not None and e.kind == K.ARRAY_SUBSCRIPT_EXPR:
                e = strip(next(iter(e.get_children()), None))
                got = e is not None and e.type.get_canonical().kind == T.CONSTANTARRAY
            if e is not None and e.kind == K.MEMBER_REF_EXPR and not got:
                kids = list(e.get_children())
                implicit = not kids or strip(kids[0]).kind == K.CXX_THIS_EXPR
                got = implicit and e.type.get_canonical().kind not in (T.POINTER, T.LVALUEREFERENCE)
    _own[usr] = got
    return got


def own_root(c, depth=0):
    """The variable or parameter that c lies inside without following a pointer (a member reached with
    '.', an element of a fixed array, what a method hands out of its object's own storage, what a
    function hands back of its parameter's own storage), TEMPORARY for an object a call returned by
    value, or None."""
    c = strip(c)
    first = c
    while c is not None:
        if c.kind == K.DECL_REF_EXPR:
            return c
        kids = list(c.get_children())
        if c is not first and c.kind == K.CALL_EXPR and c.type.get_canonical().kind == T.RECORD:
            return TEMPORARY
        if c.kind == K.MEMBER_REF_EXPR:
            base = strip(kids[0]) if kids else None
            if base is None or base.kind == K.CXX_THIS_EXPR or base.type.get_canonical().kind == T.POINTER:
                return None
            c = base
        elif c.kind == K.ARRAY_SUBSCRIPT_EXPR:
            base = strip(kids[0]) if kids else None
            if base is None or base.type.get_canonical().kind != T.CONSTANTARRAY:
                return None
            c = base
        elif c.kind == K.CALL_EXPR:
            callee = strip(kids[0]) if kids else None
            if callee is not None and callee.kind == K.MEMBER_REF_EXPR and hands_own_storage(c.referenced):
                c = callee
                continue
            index = returned_parameter(c.referenced, depth) if callee is not None and \
                callee.kind in (K.DECL_REF_EXPR, K.OVERLOADED_DECL_REF) else None
            if index is None or index + 1 >= len(kids):
                return None
            c = strip(kids[index + 1])
        else:
            return None
    return None


_returned = {}


def returned_parameter(func, depth=0):
    """The index of the parameter (an object or a reference to one) whose own storage a function always
    hands back (every return names a place inside it, or a local set to one), else None."""
    if func is None or func.kind not in FUNCTION_KINDS or depth > 3:
        return None
    usr = func.get_usr()
    if usr in _returned:
        return _returned[usr]
    _returned[usr] = None
    d = func.get_definition()
    body = next((k for k in d.get_children() if k.kind == K.COMPOUND_STMT), None) if d is not None else None
    if body is None:
        return None
    params = [k.get_usr() for k in d.get_children() if k.kind == K.PARM_DECL]
    inits, returns = {}, []

    def visit(n):
        if n.kind == K.LAMBDA_EXPR:
            return
        if n.kind == K.VAR_DECL:
            init = [k for k in n.get_children() if k.kind not in (K.TYPE_REF, K.TEMPLATE_REF, K.NAMESPACE_REF)]
            if init:
                inits[n.get_usr()] = init[-1]
        if n.kind == K.RETURN_STMT:
            returns.extend(n.get_children())
        for k in n.get_children():
            visit(k)

    visit(body)
    found = set()
    for e in returns:
        e = strip(e)
        if e is not None and e.kind == K.DECL_REF_EXPR and e.referenced is not None and \
                e.referenced.get_usr() in inits:
            e = inits[e.referenced.get_usr()]
        root = own_root(e, depth + 1)
        r = root.referenced if root is not None and root is not TEMPORARY else None
        # A pointer parameter handed back is the caller's pointer, not a place inside its object.
        found.add(params.index(r.get_usr()) if r is not None and r.kind == K.PARM_DECL and
                  r.get_usr() in params and r.type.get_canonical().kind != T.POINTER else None)
    got = found.pop() if len(found) == 1 else None
    _returned[usr] = got
    return got


def record_name(t):
    """The record a pointer, reference or iterator type points at ('' for others), without qualifiers."""
    t = t.get_canonical()
    while t.kind in (T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE):
        t = t.get_pointee().get_canonical()
    if t.kind == T.RECORD and t.get_num_template_arguments() > 0 and 'iterator' in t.spelling:
        return record_name(t.get_template_argument_type(0)) if t.get_template_argument_type(0).kind != T.INVALID \
            else t.spelling
    name = t.spelling
    for q in ('const ', 'volatile '):
        name = name.replace(q, '')
    return name


def value_kind(t):
    """'ptr' for a pointer (not to a function), reference or iterator type, 'count' for an integer, else
    None."""
    t = t.get_canonical()
    if t.kind in (T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE):
        return 'ptr' if t.get_pointee().get_canonical().kind not in (T.FUNCTIONPROTO, T.FUNCTIONNOPROTO) else None
    if t.kind == T.RECORD and ITERATOR_TYPE.search(t.spelling):
        return 'ptr'
    return 'count' if t.kind in INTEGER_KINDS else None


def static_storage(d):
    """Whether a variable lives for the whole process: at namespace scope, a class's static member or a
    static local."""
    parent = d.semantic_parent
    if parent is not None and (parent.kind in FUNCTION_KINDS or parent.kind == K.LAMBDA_EXPR):
        return d.storage_class == ci.StorageClass.STATIC
    return True


def function_type_key(ftype):
    ftype = ftype.get_canonical()
    if ftype.kind == T.POINTER:
        ftype = ftype.get_pointee().get_canonical()
    if ftype.kind not in (T.FUNCTIONPROTO, T.FUNCTIONNOPROTO):
        return None
    return params_key(ftype.argument_types())


class Unit:
    """Walks one parsed unit; fills self.functions, self.classes, self.methods, self.stores."""

    def __init__(self, root, seen):
        self.root = root
        self.seen = seen  # (file, offset) of definitions already walked by this worker
        self.text = {}
        self.real_cache = {}
        self.line_cache = {}
        self.functions = {}
        self.classes = {}   # class usr -> [base usrs]
        self.methods = []   # (class usr, name, method usr)
        self.stores = []    # (slot or None, type key, function key): None is a loose address
        self.flows = []     # (slot, slot it is assigned from)
        self.handled = set()  # offsets of function names and lambdas already stored into a slot
        self.lambdas = {}   # lambda offset -> function key
        self.lambda_numbers = {}

    # ----- source text helpers (for what libclang does not expose: else, for-header parts, operators)
    def source(self, name):
        t = self.text.get(name)
        if t is None:
            try:
                with open(name, 'rb') as f:
                    t = f.read()
            except OSError:
                t = b''
            self.text[name] = t
        return t

    def lines(self, name):
        got = self.line_cache.get(name)
        if got is None:
            got = self.source(name).decode('utf-8', 'replace').split('\n')
            self.line_cache[name] = got
        return got

    def between(self, a, b):
        """The text between the end of cursor a and the start of cursor b, in one file."""
        ea, sb = a.extent.end, b.extent.start
        if ea.file is None or sb.file is None or ea.file.name != sb.file.name or ea.offset > sb.offset:
            return ''
        return self.source(ea.file.name)[ea.offset:sb.offset].decode('utf-8', 'replace')

    def real(self, name):
        """The file's path with the build's layer include links resolved."""
        got = self.real_cache.get(name)
        if got is None:
            got = os.path.realpath(name)
            self.real_cache[name] = got
        return got

    def in_root(self, cursor):
        f = cursor.location.file
        return f is not None and self.real(f.name).startswith(self.root)

    # ----- the declarations of the unit
    def walk_unit(self, tu):
        for c in tu.cursor.get_children():
            self.walk_decl(c)

    def walk_decl(self, c):
        kind = c.kind
        if kind in FUNCTION_KINDS:
            if c.is_definition() and self.in_root(c):
                self.function(c)
            return
        if kind in SCOPE_KINDS:
            if kind != K.NAMESPACE and kind != K.LINKAGE_SPEC and kind != K.UNEXPOSED_DECL:
                if not self.in_root(c):
                    return
                if kind in CLASS_KINDS and c.is_definition():
                    self.record_class(c)
            for k in c.get_children():
                self.walk_decl(k)
            return
        if kind == K.VAR_DECL and self.in_root(c):
            # Tables and hooks initialised with functions at namespace scope.
            for k in c.get_children():
                self.store_into('v:' + c.get_usr(), k, None)
        if kind == K.FIELD_DECL and self.in_root(c):
            # A hook's default: the function a field holds until something else is stored there.
            for k in c.get_children():
                if k.kind.is_expression():
                    self.store_into('v:' + c.get_usr(), k, None)

    def record_class(self, c):
        usr = c.get_usr()
        if usr in self.classes:
            return
        bases = []
        for k in c.get_children():
            if k.kind == K.CXX_BASE_SPECIFIER:
                d = k.type.get_declaration()
                t = specialized_template(d)
                bases.append((t or d).get_usr())
            elif k.kind in (K.CXX_METHOD, K.DESTRUCTOR, K.FUNCTION_TEMPLATE):
                self.methods.append((usr, k.spelling, function_id(k)))
        self.classes[usr] = bases

    def store_into(self, slot, c, fn, type_key=None):
        """Records what value c stores into slot: the functions it names, the lambdas it makes, the
        slots it copies. An initialiser list of a record stores its items into the record's fields."""
        c = strip(c)
        if c is None:
            return
        k = c.kind
        if k == K.CALL_EXPR and c.referenced is not None and c.referenced.kind == K.CONVERSION_FUNCTION:
            # A lambda converted to a function pointer.
            for x in c.get_children():
                self.store_into(slot, x, fn)
            return
        if k == K.MEMBER_REF_EXPR and c.referenced is not None and c.referenced.kind == K.CONVERSION_FUNCTION:
            for x in c.get_children():
                self.store_into(slot, x, fn)
            return
        if k == K.DECL_REF_EXPR or k == K.MEMBER_REF_EXPR:
            r = c.referenced
            if r is not None and r.kind in FUNCTION_KINDS:
                self.stores.append((slot, function_type_key(r.type), function_id(r)))
                self.handled.add(c.extent.start.offset)
                return
            source = self.slot_of(c, fn)
            if source is not None and slot is not None:
                self.flows.append((slot, source))
            return
        if k == K.LAMBDA_EXPR:
            self.lambda_function(c, fn.name if fn else 'init', slot)
            self.handled.add(c.extent.start.offset)
            return
        if k == K.UNARY_OPERATOR:
            for x in c.get_children():
                self.store_into(slot, x, fn)
            return
        if k == K.CONDITIONAL_OPERATOR:
            for x in list(c.get_children())[1:]:
                self.store_into(slot, x, fn)
            return
        if k == K.INIT_LIST_EXPR:
            t = c.type.get_canonical()
            items = list(c.get_children())
            if t.kind == T.RECORD:
                fields = [f for f in t.get_declaration().get_children() if f.kind == K.FIELD_DECL]
                for field, item in zip(fields, items):
                    self.store_into('v:' + field.get_usr(), item, fn)
            else:
                for item in items:
                    self.store_into(slot, item, fn)
            return
        if k == K.CALL_EXPR and c.referenced is not None and c.referenced.spelling in READS:
            # A slot read through its accessor (an atomic's load, a container's element).
            callee = strip(next(iter(c.get_children()), None))
            inner = list(callee.get_children()) if callee is not None and callee.kind == K.MEMBER_REF_EXPR else []
            if inner:
                source = self.slot_of(inner[0], fn)
                if source is not None and slot is not None:
                    self.flows.append((slot, source))
            return
        if k == K.CALL_EXPR and c.referenced is not None and c.referenced.kind == K.CONSTRUCTOR:
            # A std::function (or a record) made from one value.
            items = list(c.get_children())
            if len(items) == 1:
                self.store_into(slot, items[0], fn)
            return
        if k == K.CALL_EXPR and type_key is not None and slot is not None:
            # A function pointer a call hands back: what was kept under the key the call names (a
            # field named by its member pointer, an enumerator), else what the callee returns, else
            # (storage outside the sources) any function stored anywhere with its type.
            self.flows.append((slot, PICK.join(self.returned_from(c, fn) + ['opaque:' + type_key])))

    def returned_from(self, c, fn):
        """The slots a call's result may come from, the most precise first."""
        out = []
        for a in list(c.get_children())[1:]:
            key = self.key_of(a)
            if key is not None:
                out.append(key)
        r = c.referenced
        if r is not None and r.kind in FUNCTION_KINDS:
            # What the callee returns, its parameters read as this call's arguments.
            loc = c.extent.start
            site = 'a:%s:%d' % (self.real(loc.file.name) if loc.file else '?', loc.offset)
            args = list(c.get_children())[1:]
            for i, a in enumerate(args):
                self.store_into('%s:%d' % (site, i), a, fn)
            out.append('call:%s%s%s' % (function_id(r), CALL_SITE, site))
        return out

    @staticmethod
    def key_of(c):
        """The slot an argument names as a key: a field by its member pointer (&S::F), an enumerator."""
        c = strip(c)
        if c is not None and c.kind == K.UNARY_OPERATOR:
            inner = strip(next(iter(c.get_children()), None))
            if inner is not None and inner.kind == K.DECL_REF_EXPR and inner.referenced is not None and \
                    inner.referenced.kind == K.FIELD_DECL:
                return 'v:' + inner.referenced.get_usr()
            return None
        if c is not None and c.kind == K.DECL_REF_EXPR and c.referenced is not None and \
                c.referenced.kind == K.ENUM_CONSTANT_DECL:
            return 'k:' + c.referenced.get_usr()
        return None

    def slot_of(self, c, fn):
        """The slot a reference names: a variable, a field, or a parameter of fn."""
        c = strip(c)
        while c is not None and c.kind == K.ARRAY_SUBSCRIPT_EXPR:
            c = strip(next(iter(c.get_children()), None))
        if c is None or c.kind not in (K.DECL_REF_EXPR, K.MEMBER_REF_EXPR):
            return None
        r = c.referenced
        if r is None:
            return None
        if r.kind == K.PARM_DECL:
            if fn is not None and r.get_usr() in fn.param_index:
                return 'p:%s:%d' % (fn.key, fn.param_index[r.get_usr()])
            return None
        if r.kind in (K.VAR_DECL, K.FIELD_DECL):
            return 'v:' + r.get_usr()
        return None

    # ----- one function
    def function(self, c, key=None, name=None, body=None):
        loc = c.location
        place = (self.real(loc.file.name), loc.offset)
        if place in self.seen:
            return None
        self.seen.add(place)
        key = key or function_id(c)
        if body is None:
            for k in c.get_children():
                if k.kind == K.COMPOUND_STMT:
                    body = k
        if body is None:
            return None
        fn = self.make_function(key, name or qualified(c), self.real(loc.file.name), loc.line, c)
        self.functions[key] = fn.record()
        inits = fn.member_inits(c) if c.kind == K.CONSTRUCTOR else []
        walked = fn.stmt(body)
        fn.program = fn.needed(fn.entry + inits + walked)
        self.functions[key]['program'] = fn.program
        self.functions[key]['vars'] = fn.vars
        self.functions[key]['bases'] = fn.bases
        self.functions[key]['settable'] = sorted(fn.settable)
        self.functions[key]['end'] = body.extent.end.line
        self.functions[key]['can_return'] = None
        return key

    def make_function(self, key, name, file, line, cursor):
        """The walker of one function's body (a tool built on this extraction may extend it)."""
        return Function(self, key, name, file, line, cursor)

    def lambda_function(self, c, where, slot=None):
        loc = c.location
        key = self.lambdas.get(c.extent.start.offset)
        if key is not None:
            return key
        key = 'lambda:%s:%d:%d' % (self.real(loc.file.name) if loc.file else '?', loc.line, loc.column)
        self.lambdas[c.extent.start.offset] = key
        params = [k.type for k in c.get_children() if k.kind == K.PARM_DECL]
        self.stores.append((slot, params_key(params), key))
        body = None
        for k in c.get_children():
            if k.kind == K.COMPOUND_STMT:
                body = k
        if body is not None and self.in_root(c):
            # Numbered in the order of the enclosing function, so that names survive line moves.
            n = self.lambda_numbers.get(where, 0) + 1
            self.lambda_numbers[where] = n
            self.function(c, key=key, name='%s::lambda#%d' % (where, n), body=body)
        return key


class Function:
    def __init__(self, unit, key, name, file, line, cursor):
        self.u = unit
        self.vars = {}       # var id -> (kind, name, line)
        self.var_of = {}     # local decl usr -> var id
        self.key = key
        self.name = name
        self.file = file
        self.line = line
        self.params = set()
        self.param_index = {}
        self.param_var = {}
        self.entry = []      # the parameters' defs, before the body
        self.result_key = function_type_key(cursor.result_type) if cursor.kind != K.LAMBDA_EXPR else None
        self.has_this = cursor.kind in (K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION,
                                        K.LAMBDA_EXPR) and not (cursor.kind == K.CXX_METHOD and
                                                                cursor.is_static_method())
        # Field bases: 'this', 'p<index>', a local's usr -> (the name shown, '.' or '->').
        self.bases = {'this': ('', '')} if self.has_this else {}
        # The field bases whose fields a call of this function may leave set for its caller: the object
        # of a method and the structs its pointer and reference parameters point at.
        self.settable = {'this'} if self.has_this else set()
        self.bounded = {}    # integer local or parameter usr -> the count var ids it was compared with
        self.literal_bounds = {}  # an integer constant's text -> the count var id it was compared with
        self.counted = {}    # count var id holding a count read from a container -> the variables it
        #                      reads the count of (their usrs)
        self.index_into = []  # the variables an index in hand indexes (their usrs)
        for k in cursor.get_children():
            if k.kind == K.PARM_DECL:
                usr = k.get_usr() or k.spelling
                self.params.add(usr)
                index = len(self.param_index)
                self.param_index[k.get_usr()] = index
                t = k.type.get_canonical()
                pointee = t.get_pointee().get_canonical() if t.kind in (
                    T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE) else None
                if pointee is not None and pointee.kind in (T.RECORD, T.POINTER):
                    self.settable.add('p%d' % index)
                if pointee is not None or t.kind == T.RECORD:
                    self.bases['p%d' % index] = (k.spelling, '->' if t.kind == T.POINTER else '.')
                if t.kind in (T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE) and \
                        t.get_pointee().get_canonical().kind not in (T.FUNCTIONPROTO, T.FUNCTIONNOPROTO):
                    vid = 'param:%s' % k.spelling
                    self.vars[vid] = ('param', k.spelling, k.location.line, record_name(t))
                    self.param_var[usr] = vid
                    self.entry.append(('def', vid, ('param', index), k.location.line))
        self.owned = set()   # local decl usrs of objects owned by the function (not pointers or refs)
        self.callees = set()
        self.marked = set()  # lines with the no-script marker
        self.kind_of = {}    # local decl usr -> the usr of the value whose kind it was set to
        self.not_objects = []  # sets of decl usrs whose values the enclosing tests show are no objects
        self.switch_on = {}  # the body of a switch on a value's kind -> the decl usr of that value
        self.constructing = None  # (the constructor call, the local struct it makes)
        self.direct = set()  # the callees called outside a catch handler
        self.in_handler = 0

    def record(self):
        return {'name': self.name, 'file': self.file, 'line': self.line, 'callees': self.callees,
                'marked_lines': self.marked, 'direct': self.direct}

    @staticmethod
    def needed(prog):
        """The program without the defs of globals and of counts read in place that nothing uses (a global
        read is tracked only when the function uses it, or a copy of it, as an index)."""
        used = set()

        def scan(p):
            for n in p:
                op = n[0]
                if op == 'use':
                    used.add(n[1])
                elif op == 'def':
                    if n[2] is not None and n[2][0] == 'alias':
                        used.add(n[2][1])
                elif op == 'call':
                    for _, ref in (n[4] if len(n) > 4 else ()):
                        if isinstance(ref, str):
                            used.add(ref)
                elif op == 'alt':
                    for b in n[1]:
                        scan(b)
                elif op == 'loop':
                    scan(n[1]), scan(n[2]), scan(n[3])
                elif op == 'switch':
                    scan(n[1]), scan(n[2])
                elif op == 'try':
                    scan(n[1])
                    for h in n[2]:
                        scan(h)

        def keep(p):
            out = []
            for n in p:
                op = n[0]
                if op == 'def' and n[1].startswith((GLOBAL_VAR, COUNT_VAR)) and n[1] not in used:
                    continue
                if op == 'alt':
                    n = ('alt', [keep(b) for b in n[1]])
                elif op == 'loop':
                    n = ('loop', keep(n[1]), keep(n[2]), keep(n[3]), n[4])
                elif op == 'switch':
                    n = ('switch', keep(n[1]), keep(n[2]))
                elif op == 'try':
                    n = ('try', keep(n[1]), [keep(h) for h in n[2]])
                out.append(n)
            return out

        scan(prog)
        return keep(prog)

    # ----- fields of structs
    def field_var(self, c):
        """For a member expression naming a pointer, reference, iterator or integer field of a local
        struct, of a parameter's struct or of the function's object: the field's var id (made on first
        sight), else None."""
        r = c.referenced
        if r is None or r.kind != K.FIELD_DECL:
            return None
        kind = value_kind(r.type)
        if kind is None:
            return None
        kids = list(c.get_children())
        base = strip(kids[0]) if kids else None
        if base is None or base.kind == K.CXX_THIS_EXPR:
            key = 'this' if self.has_this else None
        else:
            key = self.struct_base(base)
        if key is None or (kind == 'count' and base_index(key) is not None):
            # A count field of a parameter's struct or of the object is that struct's own state.
            return None
        vid = field_vid(key, r.spelling)
        if vid not in self.vars:
            shown, sep = self.bases[key]
            self.vars[vid] = (kind, shown + sep + r.spelling, c.location.line, record_name(r.type))
        return vid

    def struct_base(self, c):
        """The field base a struct expression names: a local struct of the function, or a parameter's
        struct (by value, pointer or reference); else None."""
        c = strip(c)
        if c is None or c.kind != K.DECL_REF_EXPR or c.referenced is None or \
                record_name(c.type) in VALUE_RECORDS:
            return None
        r = c.referenced
        where, _ = self.local_of(c)
        if where == 'param':
            key = 'p%d' % self.param_index[r.get_usr()] if r.get_usr() in self.param_index else None
            return key if key in self.bases else None
        if where != 'owned' or r.type.get_canonical().kind != T.RECORD:
            return None
        key = r.get_usr() or c.spelling
        self.bases.setdefault(key, (c.spelling, '.'))
        return key

    def field_def(self, vid, value, line):
        """The def of a field set to value (a member set to a place in its own object holds no take)."""
        if self.vars[vid][0] == 'count':
            take = self.count_take(value, line)
            if take is not None:
                self.counted[vid] = self.roots(value)
        elif field_parts(vid)[0] == 'this' and self.of_this(value):
            take = None
        else:
            take = self.value_take(value, line, False)
        return ('def', vid, take, line)

    def of_this(self, c):
        """Whether c is a place in the function's object itself: its members (not through a pointer),
        their fixed arrays' elements, what a method hands out of a member's own storage."""
        c = strip(c)
        while c is not None:
            kids = list(c.get_children())
            if c.kind == K.CXX_THIS_EXPR:
                return True
            if c.kind == K.UNARY_OPERATOR and self.first_char(c) == '&' and kids:
                c = strip(kids[0])
            elif c.kind == K.MEMBER_REF_EXPR:
                base = strip(kids[0]) if kids else None
                if base is None:
                    return True
                if base.kind != K.CXX_THIS_EXPR and base.type.get_canonical().kind == T.POINTER:
                    return False
                c = base
            elif c.kind == K.ARRAY_SUBSCRIPT_EXPR:
                base = strip(kids[0]) if kids else None
                if base is None or base.type.get_canonical().kind != T.CONSTANTARRAY:
                    return False
                c = base
            elif c.kind == K.CALL_EXPR and kids and strip(kids[0]) is not None and \
                    strip(kids[0]).kind == K.MEMBER_REF_EXPR and hands_own_storage(c.referenced):
                c = strip(kids[0])
            else:
                return False
        return False

    def member_inits(self, c):
        """A constructor's member initialisers, as the fields' defs."""
        out = []
        kids = list(c.get_children())
        for member, value in zip(kids, kids[1:]):
            if member.kind != K.MEMBER_REF or member.referenced is None or \
                    member.referenced.kind != K.FIELD_DECL or not value.kind.is_expression():
                continue
            out.extend(self.expr(value))
            kind = value_kind(member.referenced.type)
            if kind != 'ptr':
                continue
            vid = field_vid('this', member.referenced.spelling)
            self.vars.setdefault(vid, (kind, member.referenced.spelling, member.location.line,
                                       record_name(member.referenced.type)))
            out.append(self.field_def(vid, value, member.location.line))
        return out

    def aggregate_defs(self, d, init, line):
        """The defs of a local struct's fields set by a braced initialiser, in field order."""
        init = strip(init)
        t = d.type.get_canonical()
        if init is None or init.kind != K.INIT_LIST_EXPR or t.kind != T.RECORD:
            return []
        key = d.get_usr() or d.spelling
        self.bases.setdefault(key, (d.spelling, '.'))
        fields = [f for f in t.get_declaration().get_children() if f.kind == K.FIELD_DECL]
        out = []
        for field, item in zip(fields, init.get_children()):
            kind = value_kind(field.type)
            if kind is None:
                continue
            vid = field_vid(key, field.spelling)
            self.vars.setdefault(vid, (kind, d.spelling + '.' + field.spelling, line, record_name(field.type)))
            out.append(self.field_def(vid, item, line))
        return out

    # ----- counts compared, and globals used as indexes
    def count_side(self, e, line):
        """For one side of a comparison: (the count var id it reads, the nodes that define it) when it
        reads a count from a container: a local holding one, a count read in place, a constant compared
        with one before; else (None, [])."""
        if e is None:
            return None, []
        if e.kind == K.DECL_REF_EXPR:
            where, vid = self.local_of(e)
            return (vid if where == 'tracked' and vid in self.counted else None), []
        if e.kind == K.INTEGER_LITERAL:
            return self.literal_bounds.get(self.text_of(e)), []
        if e.type.get_canonical().kind not in INTEGER_KINDS:
            return None, []
        take = self.count_take(e, line)
        if take is None:
            return None, []
        vid = COUNT_VAR + self.text_of(e)
        self.vars.setdefault(vid, ('count', self.text_of(e), line, ''))
        self.counted[vid] = self.roots(e)
        return vid, [('def', vid, take, line)]

    @staticmethod
    def roots(c):
        """The variables an expression reads (their usrs): the containers a count is read of, or an
        index indexes."""
        out = set()

        def visit(n):
            if n.kind == K.DECL_REF_EXPR:
                r = n.referenced
                if r is not None and r.kind in (K.VAR_DECL, K.PARM_DECL, K.FIELD_DECL):
                    out.add(r.get_usr() or r.spelling)
                return
            if n.kind == K.MEMBER_REF_EXPR and not list(n.get_children()) and n.referenced is not None:
                out.add(n.referenced.get_usr())
            if n.kind == K.LAMBDA_EXPR:
                return
            for k in n.get_children():
                visit(k)

        if c is not None:
            visit(c)
        return frozenset(out)

    def bound_uses(self, c, line):
        """For an index variable used to index outside storage: uses of the counts it was compared with
        that count the same container."""
        r = c.referenced
        counts = self.bounded.get(r.get_usr() if r is not None else None)
        if not counts:
            return []
        into = self.index_into[-1] if self.index_into else frozenset()
        return [('use', b, line, 'index') for b in sorted(counts)
                if not self.counted.get(b) or self.counted[b] & into]

    def compared(self, lhs, rhs, line):
        """The nodes of a comparison's counts read in place; notes the locals and constants bounded by a
        count."""
        sides = [strip(lhs), strip(rhs)]
        out, counts = [], []
        for e in sides:
            vid, nodes = self.count_side(e, line)
            out.extend(nodes)
            counts.append(vid)
        for e, count in ((sides[0], counts[1]), (sides[1], counts[0])):
            if count is None or e is None:
                continue
            if e.kind == K.INTEGER_LITERAL:
                self.literal_bounds.setdefault(self.text_of(e), count)
            elif e.kind == K.DECL_REF_EXPR and e.type.get_canonical().kind in INTEGER_KINDS:
                where, vid = self.local_of(e)
                if where in ('tracked', 'param') and vid != count:
                    self.bounded.setdefault(e.referenced.get_usr(), set()).add(count)
        return out

    def global_index(self, c, ctx):
        """The nodes of an integer global (or static) read or changed: a use when it is used as an index,
        then a def (the function has seen its value now)."""
        r = c.referenced
        vid = GLOBAL_VAR + r.get_usr()
        line = c.location.line
        self.vars.setdefault(vid, ('count', r.spelling, line, ''))
        out = [('use', vid, line, 'index')] if ctx in ('index', 'index-own') else []
        return out + [('def', vid, (line, GLOBAL_TAKE + r.spelling), line)]

    def integer_global(self, c):
        """Whether c names an integer variable that lives for the whole process."""
        r = c.referenced
        return r is not None and r.kind == K.VAR_DECL and r.type.get_canonical().kind in INTEGER_KINDS and \
            static_storage(r) and not r.type.is_const_qualified()

    def container_arg(self, a):
        """Whether a call's argument hands over a record that is not the function's own (a container)."""
        t = a.type.get_canonical()
        if t.kind not in (T.POINTER, T.LVALUEREFERENCE) or t.get_pointee().get_canonical().kind != T.RECORD:
            return False
        a = strip(a)
        if a is not None and a.kind == K.UNARY_OPERATOR:
            a = strip(next(iter(a.get_children()), None))
        if a is None:
            return False
        root = self.own_object(a)
        return not (root is TEMPORARY or (root is not None and self.local_of(root)[0] == 'owned'))

    # ----- statements
    def stmt(self, c):
        k = c.kind
        if k == K.COMPOUND_STMT:
            out = []
            declared = []
            depth = len(self.not_objects)
            subject = self.switch_on.pop(c.hash, None)
            previous = None
            for s in c.get_children():
                if subject is not None and s.kind in (K.CASE_STMT, K.DEFAULT_STMT):
                    # A new group of cases of a switch on a value's kind.
                    del self.not_objects[depth:]
                    if self.no_object_cases(s) and (previous is None or self.leaves(previous)):
                        self.not_objects.append({subject})
                previous = s
                before = set(self.vars)
                out.extend(self.stmt(s))
                declared.extend(v for v in self.vars if v not in before and not pseudo(v))
                after = self.no_objects_after(s)
                if after:
                    self.not_objects.append(after)
            del self.not_objects[depth:]
            end = c.extent.end.line
            for v in declared:
                if self.vars[v][0] == 'lock':
                    out.append(('use', v, end))
                out.append(('kill', v))
            return out
        if k == K.DECL_STMT:
            out = []
            for d in c.get_children():
                if d.kind == K.VAR_DECL:
                    out.extend(self.var_decl(d))
            return out
        if k == K.IF_STMT:
            kids = list(c.get_children())
            has_else = len(kids) >= 3 and re.search(r'\belse\b', self.u.between(kids[-2], kids[-1])) is not None
            if has_else:
                head, then, other = kids[:-2], kids[-2], kids[-1]
            else:
                head, then, other = kids[:-1], kids[-1], None
            pre = []
            for h in head:
                pre.extend(self.stmt(h))
            when_true, when_false = self.kind_tests(head[-1]) if head else (set(), set())
            return pre + [('alt', [self.under(when_true, self.stmt, then),
                                   self.under(when_false, self.stmt, other) if other is not None else []])]
        if k == K.WHILE_STMT:
            kids = list(c.get_children())
            cond = []
            for h in kids[:-1]:
                cond.extend(self.stmt(h))
            return [('loop', cond, self.stmt(kids[-1]), [], False)]
        if k == K.DO_STMT:
            kids = list(c.get_children())
            return [('loop', self.expr(kids[1]) if len(kids) > 1 else [], self.stmt(kids[0]), [], True)]
        if k == K.FOR_STMT:
            return self.for_stmt(c)
        if k == K.CXX_FOR_RANGE_STMT:
            return self.range_for(c)
        if k == K.SWITCH_STMT:
            kids = list(c.get_children())
            cond = []
            for h in kids[:-1]:
                cond.extend(self.stmt(h))
            subject = self.kind_read(kids[-2]) if len(kids) >= 2 else None
            if subject is not None and kids[-1].kind == K.COMPOUND_STMT:
                self.switch_on[kids[-1].hash] = subject
            return [('switch', cond, self.stmt(kids[-1]))]
        if k in (K.CASE_STMT, K.DEFAULT_STMT):
            kids = list(c.get_children())
            body = kids[-1] if kids else None
            out = [('case',)]
            if body is not None and not (k == K.CASE_STMT and len(kids) == 1):
                out.extend(self.stmt(body))
            return out
        if k == K.BREAK_STMT:
            return [('break',)]
        if k == K.CONTINUE_STMT:
            return [('cont',)]
        if k == K.RETURN_STMT:
            out = []
            for e in c.get_children():
                self.u.store_into('r:' + self.key, e, self, self.result_key)
                out.extend(self.expr(e))
            return out + [('ret',)]
        if k == K.CXX_TRY_STMT:
            kids = list(c.get_children())
            handlers = []
            body = self.stmt(kids[0])
            self.in_handler += 1
            for h in kids[1:]:
                hb = [s for s in h.get_children() if s.kind == K.COMPOUND_STMT]
                handlers.append(self.stmt(hb[-1]) if hb else [])
            self.in_handler -= 1
            return [('try', body, handlers)]
        if k == K.LABEL_STMT:
            out = []
            for s in c.get_children():
                out.extend(self.stmt(s))
            return out
        if k in (K.NULL_STMT, K.GOTO_STMT, K.ASM_STMT, K.STATIC_ASSERT):
            return []
        return self.expr(c)

    def for_stmt(self, c):
        kids = list(c.get_children())
        body = kids[-1]
        header = self.header_parts(c, body)
        init, cond, inc = [], [], []
        for h in kids[:-1]:
            off = h.extent.start.offset
            part = 0 if header is None else (0 if off < header[0] else (1 if off < header[1] else 2))
            (init, cond, inc)[part].extend(self.stmt(h))
        return init + [('loop', cond, self.stmt(body), inc, False)]

    def header_parts(self, c, body):
        """Offsets of the two ';' of a for header (None when the text cannot be read)."""
        start, end = c.extent.start, body.extent.start
        if start.file is None or end.file is None or start.file.name != end.file.name:
            return None
        text = self.u.source(start.file.name)
        depth, semis = 0, []
        i = text.find(b'(', start.offset, end.offset)
        if i < 0:
            return None
        for j in range(i, end.offset):
            ch = text[j:j + 1]
            if ch in (b'(', b'[', b'{'):
                depth += 1
            elif ch in (b')', b']', b'}'):
                depth -= 1
            elif ch == b';' and depth == 1:
                semis.append(j)
                if len(semis) == 2:
                    return semis
        return None

    def range_for(self, c):
        kids = list(c.get_children())
        loopvar = next((k for k in kids if k.kind == K.VAR_DECL), None)
        body = kids[-1]
        rng = [k for k in kids[:-1] if k is not loopvar]
        out = []
        for r in rng:
            out.extend(self.expr(r))
        take = None
        if rng:
            take = self.storage_take(strip(rng[-1]))
        holder = take is not None and take[0] == 'alias' and self.vars.get(take[1], ('',))[0] == 'holder'
        if loopvar is not None and rng:
            source = self.u.slot_of(rng[-1], self)
            if source is not None:
                self.u.flows.append(('v:' + (loopvar.get_usr() or loopvar.spelling), source))
        turn = []
        walk = None
        if take is not None and not holder:
            walk = 'walk@%d' % c.location.line
            self.vars[walk] = ('walk', 'the walk over %s' % self.text_of(rng[-1]), c.location.line,
                               record_name(rng[-1].type))
            out.append(('def', walk, take, c.location.line))
        if loopvar is not None:
            vid = self.track(loopvar)
            if vid is not None:
                vkind = self.vars[vid][0]
                ltake = None
                if vkind == 'ptr':
                    tk = loopvar.type.get_canonical().kind
                    if holder:
                        ltake = take
                    elif tk == T.POINTER:
                        ltake = (loopvar.location.line, 'an element of %s' % self.text_of(rng[-1])) if rng else None
                    else:
                        ltake = take
                turn.append(('def', vid, ltake, loopvar.location.line))
        body_prog = self.stmt(body)
        inc = [('use', walk, body.extent.end.line)] if walk else []
        out.append(('loop', turn, body_prog, inc, False))
        if walk:
            out.append(('kill', walk))
        return out

    # ----- locals
    def track(self, d):
        """The var id of a local worth tracking (pointer, reference, iterator, lock, count), else None."""
        t = d.type.get_canonical()
        spelled = d.type.spelling
        vid = '%s@%d' % (d.spelling, d.location.line)
        usr = d.get_usr() or vid
        kind = None
        if LOCK_TYPE.search(spelled) or LOCK_TYPE.search(t.spelling):
            kind = 'lock'
        elif t.kind in (T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE):
            pointee = t.get_pointee().get_canonical()
            if pointee.kind not in (T.FUNCTIONPROTO, T.FUNCTIONNOPROTO):
                kind = 'ptr'
        elif t.kind == T.RECORD and ITERATOR_TYPE.search(t.spelling):
            kind = 'ptr'
        elif t.kind in INTEGER_KINDS:
            if static_storage(d):
                # A static integer: read and changed as a global is.
                return None
            kind = 'count'
        elif t.kind == T.RECORD and 'std::vector' in t.spelling and holds_pointers(t):
            # A local list of records that point outside the function (members of a struct, say).
            kind = 'holder'
        if kind is None:
            self.owned.add(usr)
            return None
        self.vars[vid] = (kind, d.spelling, d.location.line, record_name(t))
        self.var_of[usr] = vid
        return vid

    def var_decl(self, d):
        vid = self.track(d)
        init = None
        for k in d.get_children():
            if k.kind not in (K.TYPE_REF, K.TEMPLATE_REF, K.NAMESPACE_REF, K.PARM_DECL) and not k.kind.is_attribute():
                init = k
        if init is not None:
            self.u.store_into('v:' + (d.get_usr() or d.spelling), init, self, function_type_key(d.type))
            subject = self.kind_read(init)
            if subject is not None:
                self.kind_of[d.get_usr()] = subject
        made = strip(init)
        if vid is None and made is not None and made.kind == K.CALL_EXPR and made.referenced is not None and \
                made.referenced.kind == K.CONSTRUCTOR and d.type.get_canonical().kind == T.RECORD:
            # The object a constructor call makes is the local.
            key = d.get_usr() or d.spelling
            self.bases.setdefault(key, (d.spelling, '.'))
            self.constructing = (made.hash, key)
        out = self.expr(init) if init is not None else []
        line = d.location.line
        if vid is None:
            return out + (self.aggregate_defs(d, init, line) if init is not None else [])
        kind = self.vars[vid][0]
        if kind == 'lock':
            out.append(('def', vid, (line, 'the lock %s' % d.spelling), line))
        elif init is None:
            out.append(('def', vid, None, line))
        elif kind == 'count':
            take = self.count_take(init, line)
            if take is not None:
                self.counted[vid] = self.roots(init)
            else:
                take = self.copied_count(init, vid)
            out.append(('def', vid, take, line))
        else:
            ref = d.type.get_canonical().kind in (T.LVALUEREFERENCE, T.RVALUEREFERENCE)
            out.append(('def', vid, self.value_take(init, line, ref), line))
        return out

    def first_char(self, c):
        """The first character of c's text (a prefix operator)."""
        s = c.extent.start
        return self.u.source(s.file.name)[s.offset:s.offset + 1].decode('utf-8', 'replace') if s.file else ''

    def text_of(self, c, limit=60):
        s, e = c.extent.start, c.extent.end
        if s.file is None or e.file is None or s.file.name != e.file.name or s.offset > e.offset:
            return c.spelling or '?'
        t = ' '.join(self.u.source(s.file.name)[s.offset:e.offset].decode('utf-8', 'replace').split())
        return t if len(t) <= limit else t[:limit - 3] + '...'

    # ----- takes
    def local_of(self, c):
        """For a DECL_REF_EXPR: ('param'|'owned'|'tracked'|'global'|'other', id)."""
        r = c.referenced
        if r is None:
            return ('other', None)
        usr = r.get_usr() or '%s@%d' % (r.spelling, r.location.line)
        if r.kind == K.PARM_DECL or usr in self.params:
            return ('param', self.param_var.get(usr))
        if usr in self.var_of:
            return ('tracked', self.var_of[usr])
        if usr in self.owned:
            return ('owned', usr)
        if r.kind == K.VAR_DECL:
            return ('global', usr)
        return ('other', usr)

    def storage_take(self, c):
        """A take when c (an lvalue, a container or an iterator source) lies outside the function's
        own storage: reached through a member, a call or a pointer that is not the caller's array."""
        c = strip(c)
        if c is None:
            return None
        k = c.kind
        line = c.location.line
        if k == K.DECL_REF_EXPR:
            where, vid = self.local_of(c)
            if where == 'param':
                return ('alias', vid) if vid else None
            if where == 'owned':
                return None
            if where == 'tracked':
                return ('alias', vid)
            if where == 'global':
                return (line, self.text_of(c))
            return None
        if k in CLEAN_VALUES:
            return None
        root = self.own_object(c) if k in (K.ARRAY_SUBSCRIPT_EXPR, K.MEMBER_REF_EXPR, K.CALL_EXPR) else None
        if root is TEMPORARY:
            return None
        if root is not None:
            # Storage inside an object the function names directly (not through a pointer): as
            # lasting as that object.
            return self.storage_take(root)
        if k == K.ARRAY_SUBSCRIPT_EXPR:
            base = strip(next(iter(c.get_children()), None))
            if base is not None and base.kind == K.DECL_REF_EXPR and self.local_of(base)[0] in ('param', 'owned'):
                return None
            return (line, self.text_of(c))
        if k == K.MEMBER_REF_EXPR:
            kids = list(c.get_children())
            if kids:
                base = strip(kids[0])
                if base is not None and base.kind == K.DECL_REF_EXPR and self.local_of(base)[0] == 'owned':
                    return None
            return (line, self.text_of(c))
        if k == K.CALL_EXPR:
            kids = list(c.get_children())
            if kids:
                callee = strip(kids[0])
                if callee is not None and callee.kind == K.MEMBER_REF_EXPR:
                    inner = list(callee.get_children())
                    if inner:
                        base = strip(inner[0])
                        if base is not None and base.kind == K.DECL_REF_EXPR and self.local_of(base)[0] == 'owned':
                            return None
            if c.spelling in ('move', 'forward', 'addressof'):
                return self.storage_take(kids[-1]) if kids else None
            return (line, self.text_of(c))
        if k == K.UNARY_OPERATOR:
            kids = list(c.get_children())
            return self.storage_take(kids[0]) if kids else None
        if k == K.CONDITIONAL_OPERATOR:
            kids = list(c.get_children())
            for b in kids[1:]:
                t = self.storage_take(b)
                if t is not None:
                    return t
            return None
        if k == K.BINARY_OPERATOR:
            kids = list(c.get_children())
            if len(kids) == 2 and self.u.between(kids[0], kids[1]).strip() == '=':
                # An assignment's value is what it assigns.
                return self.storage_take(kids[1])
            return self.storage_take(kids[0]) if kids else None
        return None

    def own_object(self, c):
        """The local, parameter or global that c lies inside without following a pointer, TEMPORARY
        for an object a call returned by value, or None (see own_root)."""
        return own_root(c)

    def held_by_argument(self, c):
        """Whether c reads the array or object that one of the caller's argument values holds
        (args[i].arr, Arg_GetArray(args, i)), or its text (Arg_GetString(args, i): the string's own
        text, or one printed into scratch memory kept to the frame's end): the argument keeps it alive
        for the whole call."""
        t = c.type.get_canonical()
        if t.kind != T.POINTER:
            return False
        text = t.get_pointee().get_canonical().kind in (T.CHAR_S, T.SCHAR, T.UCHAR, T.CHAR_U)
        if t.get_pointee().get_canonical().kind != T.RECORD and not (text and c.kind == K.CALL_EXPR):
            return False
        kids = list(c.get_children())
        if c.kind == K.MEMBER_REF_EXPR and c.spelling in ('arr', 'obj') and kids:
            base = strip(kids[0])
        elif c.kind == K.CALL_EXPR and c.spelling.startswith('Arg_Get') and len(kids) > 1:
            base = strip(kids[1])
        else:
            return False
        if base is not None and base.kind == K.ARRAY_SUBSCRIPT_EXPR:
            base = strip(next(iter(base.get_children()), None))
        return base is not None and base.kind == K.DECL_REF_EXPR and self.local_of(base)[0] == 'param'

    def value_take(self, c, line, ref):
        """The take of a pointer, reference or iterator local initialised (or assigned) with c."""
        c = strip(c)
        if c is None or c.kind in CLEAN_VALUES:
            return None
        if c.kind == K.CALL_EXPR and (c.spelling in ALLOCATIONS or MAKER.match(c.spelling)):
            return None
        if not ref and c.kind == K.MEMBER_REF_EXPR:
            # A field of a struct handed by reference: what the caller put there.
            vid = self.field_var(c)
            base = field_parts(vid)[0] if vid is not None else None
            if base is not None and base_index(base) is not None and self.bases[base][1] == '.':
                return ('alias', vid)
        if not ref and self.held_by_argument(c):
            return None
        if c.kind == K.DECL_REF_EXPR:
            where, vid = self.local_of(c)
            if where == 'tracked' or (where == 'param' and vid):
                return ('alias', vid)
            if where == 'global':
                return (line, self.text_of(c))
            if where == 'owned' and not ref:
                # A pointer copied out of a local object (an array decays, an iterator copies).
                return None
            return None
        if c.kind == K.UNARY_OPERATOR:
            kids = list(c.get_children())
            if self.first_char(c) == '&' and kids:
                return self.storage_take(kids[0])
        if c.kind == K.CONDITIONAL_OPERATOR:
            kids = list(c.get_children())
            for b in kids[1:]:
                t = self.value_take(b, line, ref)
                if t is not None:
                    return t
            return None
        if not ref and c.kind in (K.MEMBER_REF_EXPR, K.ARRAY_SUBSCRIPT_EXPR) and \
                c.type.get_canonical().kind == T.POINTER:
            # A pointer read out of a field or an element, of a local object too: it points at a
            # record outside the function. Only the caller's argument array is the caller's.
            base = strip(next(iter(c.get_children()), None))
            if not (c.kind == K.ARRAY_SUBSCRIPT_EXPR and base is not None and base.kind == K.DECL_REF_EXPR
                    and self.local_of(base)[0] == 'param'):
                return (line, self.text_of(c))
        t = self.storage_take(c)
        if t is not None and t[0] != 'alias':
            return (line, self.text_of(c))
        return t

    def count_take(self, c, line):
        """A count read from a container: its member named count, length, size..., what a method of it
        so named answers without arguments, or what a function so named answers of a table (no
        arguments) or of a container handed to it (not an item's size or a text's length worked out
        from a number or a text). Not a count of the function's own objects."""
        found = []

        def own(n):
            root = self.own_object(n)
            return root is TEMPORARY or (root is not None and self.local_of(root)[0] == 'owned')

        def container(a):
            # A record handed by pointer or reference (not the function's own): the container counted.
            t = a.type.get_canonical()
            if t.kind not in (T.POINTER, T.LVALUEREFERENCE) or \
                    t.get_pointee().get_canonical().kind != T.RECORD:
                return False
            a = strip(a)
            if a is not None and a.kind == K.UNARY_OPERATOR:
                a = next(iter(a.get_children()), None)
            return not own(a) if a is not None else False

        def visit(n):
            if n.kind in (K.MEMBER_REF_EXPR, K.CALL_EXPR) and COUNT_NAME.search(n.spelling or ''):
                if n.kind == K.CALL_EXPR:
                    kids = list(n.get_children())
                    base = strip(kids[0]) if kids else None
                    member = base is not None and base.kind == K.MEMBER_REF_EXPR
                    if len(kids) > 1 and (member or not any(container(a) for a in kids[1:])):
                        return
                    if member:
                        inner = list(base.get_children())
                        if inner and own(inner[0]):
                            return
                    elif not n.spelling[:1].isupper():
                        return
                else:
                    inner = list(n.get_children())
                    if inner and own(inner[0]):
                        return
                found.append(n)
                return
            if n.kind == K.LAMBDA_EXPR:
                return
            for k in n.get_children():
                visit(k)

        visit(c)
        if not found:
            return None
        return (line, self.text_of(c))

    def copied_count(self, c, into):
        """For the integer local into set to c: an alias of the count (or global index) it copies,
        through std::min, std::max or std::clamp too; else None."""
        c = strip(c)
        if c is not None and c.kind == K.CALL_EXPR and c.spelling in ('min', 'max', 'clamp'):
            for a in list(c.get_children())[1:]:
                got = self.copied_count(a, into)
                if got is not None:
                    return got
            return None
        if c is None or c.kind != K.DECL_REF_EXPR:
            return None
        where, vid = self.local_of(c)
        if where == 'tracked' and vid in self.counted:
            self.counted[into] = self.counted[vid]
            return ('alias', vid)
        if where == 'global' and self.integer_global(c):
            return ('alias', GLOBAL_VAR + c.referenced.get_usr())
        return None

    # ----- expressions
    def expr(self, c, ctx=None):
        k = c.kind
        if k == K.DECL_REF_EXPR:
            r = c.referenced
            if r is not None and r.kind in FUNCTION_KINDS:
                if c.extent.start.offset not in self.u.handled:
                    self.u.stores.append((None, function_type_key(r.type), function_id(r)))
                return []
            where, vid = self.local_of(c)
            if where == 'global' and self.integer_global(c):
                return self.global_index(c, ctx)
            out = self.bound_uses(c, c.location.line) if ctx == 'index' else []
            if where == 'tracked' or (where == 'param' and vid):
                if self.vars[vid][0] == 'count' and ctx not in ('index', 'index-own', 'cmp', 'arg'):
                    return out
                out.insert(0, ('use', vid, c.location.line, ctx))
            return out
        if k == K.LAMBDA_EXPR:
            key = self.u.lambda_function(c, self.name)
            return [('lambda', key)]
        if k == K.CALL_EXPR:
            return self.call(c)
        if k == K.CXX_DELETE_EXPR:
            out = []
            for e in c.get_children():
                out.extend(self.expr(e))
            kids = list(c.get_children())
            if kids:
                t = kids[-1].type.get_canonical()
                if t.kind == T.POINTER:
                    d = t.get_pointee().get_declaration()
                    if d is not None and not d.kind.is_invalid():
                        out.append(('call', c.location.line, (('dtor', d.get_usr()),), 'delete ' + d.spelling))
            return out
        if k == K.ARRAY_SUBSCRIPT_EXPR:
            kids = list(c.get_children())
            out = self.expr(kids[0], 'member') if kids else []
            # An index into storage outside the function (not a fixed array) can be past a count that
            # script code shrank.
            base = strip(kids[0]) if kids else None
            outside = base is not None and base.type.get_canonical().kind != T.CONSTANTARRAY and \
                self.storage_take(base) is not None
            self.index_into.append(self.roots(base))
            for e in kids[1:]:
                out.extend(self.expr(e, 'index' if outside else 'index-own'))
            self.index_into.pop()
            return out
        if k == K.UNARY_OPERATOR:
            kids = list(c.get_children())
            inner = 'member' if self.first_char(c) == '*' else ctx if ctx in ('index', 'index-own') else None
            out = []
            for e in kids:
                out.extend(self.expr(e, inner))
            return out
        if k in (K.BINARY_OPERATOR, K.COMPOUND_ASSIGNMENT_OPERATOR):
            return self.binary(c, ctx)
        if k == K.CONDITIONAL_OPERATOR:
            kids = list(c.get_children())
            if len(kids) == 3:
                when_true, when_false = self.kind_tests(kids[0])
                return self.expr(kids[0]) + [('alt', [self.under(when_true, self.expr, kids[1]),
                                                      self.under(when_false, self.expr, kids[2])])]
        if k == K.CXX_THROW_EXPR:
            out = []
            for e in c.get_children():
                out.extend(self.expr(e))
            return out + [('throw',)]
        if k == K.MEMBER_REF_EXPR:
            r = c.referenced
            kids = list(c.get_children())
            if r is not None and r.kind == K.CXX_METHOD and not kids and \
                    c.extent.start.offset not in self.u.handled:
                self.u.stores.append((None, function_type_key(r.type), function_id(r)))
            out = []
            for e in kids:
                out.extend(self.expr(e, 'member'))
            vid = self.field_var(c) if r is not None and r.kind == K.FIELD_DECL else None
            if vid is not None and (self.vars[vid][0] != 'count' or ctx in ('index', 'index-own', 'cmp', 'arg')):
                out.append(('use', vid, c.location.line, ctx))
            return out
        if k in STATEMENTS:
            return self.stmt(c)
        if k == K.VAR_DECL:
            return self.var_decl(c)
        out = []
        for e in c.get_children():
            out.extend(self.expr(e, ctx if k in WRAPPERS else None))
        return out

    def binary(self, c, ctx=None):
        kids = list(c.get_children())
        if len(kids) != 2:
            out = []
            for e in kids:
                out.extend(self.expr(e))
            return out
        lhs, rhs = kids
        op = self.u.between(lhs, rhs).strip()
        if op in ('&&', '||'):
            # A count the right side reads is read here on either way (it runs no code): so the way that
            # skips the right side holds no count read before.
            right = self.expr(rhs)
            early = [n for n in right if n[0] == 'def' and n[1].startswith(COUNT_VAR)]
            return self.expr(lhs) + early + [('alt', [[n for n in right if n not in early], []])]
        if op in COMPARISONS:
            return self.expr(lhs, 'cmp') + self.expr(rhs, 'cmp') + self.compared(lhs, rhs, c.location.line)
        target = strip(lhs)
        if op == '=' and target is not None and target.kind == K.DECL_REF_EXPR and \
                self.local_of(target)[0] == 'owned' and self.struct_base(target) is not None:
            # A struct of the function set whole: its fields hold nothing taken before.
            return self.expr(rhs) + [('reset', self.struct_base(target))]
        if op == '=' and target is not None and target.kind == K.MEMBER_REF_EXPR:
            vid = self.field_var(target)
            if vid is not None:
                out = self.expr(rhs)
                for e in target.get_children():
                    out.extend(self.expr(e, 'member'))
                return out + [self.field_def(vid, rhs, target.location.line)]
        if op == '=' and target is not None and target.kind == K.UNARY_OPERATOR and \
                self.first_char(target) == '*':
            pointer = strip(next(iter(target.get_children()), None))
            t = pointer.type.get_canonical() if pointer is not None else None
            if pointer is not None and pointer.kind == K.DECL_REF_EXPR and self.local_of(pointer)[0] == 'param' \
                    and t.kind == T.POINTER and value_kind(t.get_pointee()) == 'ptr' and \
                    pointer.referenced.get_usr() in self.param_index:
                # An out-parameter: what it points at is the caller's local.
                vid = field_vid('p%d' % self.param_index[pointer.referenced.get_usr()], '*')
                self.vars.setdefault(vid, ('ptr', '*' + pointer.spelling, target.location.line,
                                           record_name(t.get_pointee())))
                return self.expr(rhs) + [('def', vid, self.value_take(rhs, target.location.line, False),
                                          target.location.line)]
        if op == '=' and target is not None and target.kind == K.DECL_REF_EXPR:
            where, vid = self.local_of(target)
            if where == 'tracked':
                out = self.expr(rhs)
                kind = self.vars[vid][0]
                line = target.location.line
                if kind == 'count':
                    take = self.count_take(rhs, line)
                    if take is not None:
                        self.counted[vid] = self.roots(rhs)
                    else:
                        take = self.copied_count(rhs, vid)
                elif kind == 'lock':
                    take = (line, 'the lock %s' % self.vars[vid][1])
                else:
                    ref = False
                    take = self.value_take(rhs, line, ref)
                return out + [('def', vid, take, line)]
        if op == '=':
            slot = self.u.slot_of(lhs, self)
            if slot is not None:
                self.u.store_into(slot, rhs, self, function_type_key(lhs.type))
        if op.endswith('=') and op not in COMPARISONS:
            # An assignment evaluates its right side first.
            return self.expr(rhs, 'arg') + self.expr(lhs, 'arg')
        # Arithmetic inside an index is part of the index.
        inner = ctx if ctx in ('index', 'index-own') else 'arg'
        return self.expr(lhs, inner) + self.expr(rhs, inner)

    def call(self, c):
        kids = list(c.get_children())
        line = c.location.line
        r = c.referenced
        targets = []
        out = []
        callee_expr = strip(kids[0]) if kids else None
        name = c.spelling or '?'
        args = kids
        # The struct whose fields the callee may read or set as its object.
        this = None
        if r is not None and r.kind == K.CONSTRUCTOR:
            targets.append(('d', function_id(r)))
            name = qualified(r)
            if self.constructing is not None and self.constructing[0] == c.hash:
                this = self.constructing[1]
                self.constructing = None
        elif r is not None and r.kind in FUNCTION_KINDS:
            fid = function_id(r)
            if r.kind in (K.CXX_METHOD, K.DESTRUCTOR) and r.is_virtual_method():
                targets.append(('virt', fid, r.semantic_parent.get_usr() if r.semantic_parent else '', r.spelling))
            else:
                targets.append(('d', fid))
            if callee_expr is not None and callee_expr.kind in (K.DECL_REF_EXPR, K.MEMBER_REF_EXPR, K.OVERLOADED_DECL_REF):
                args = kids[1:]
                if callee_expr.kind == K.MEMBER_REF_EXPR:
                    inner = list(callee_expr.get_children())
                    for x in inner:
                        out.extend(self.expr(x, 'member'))
                    if r.kind != K.CXX_METHOD or not r.is_static_method():
                        base = strip(inner[0]) if inner else None
                        this = ('this' if self.has_this else None) if base is None or \
                            base.kind == K.CXX_THIS_EXPR else self.struct_base(base)
            if r.spelling == 'operator()' and r.semantic_parent is not None and \
                    r.semantic_parent.spelling == 'function':
                # std::function: the callables stored into it.
                key = function_type_key(r.type)
                targets[-1] = ('s', self.u.slot_of(kids[0], self) if kids else None, key)
            qname = qualified(r)
            name = qname or name
            # A lock entered or left by hand.
            if r.spelling in LOCK_ENTERS or r.spelling in LOCK_LEAVES:
                return self.lock_call(c, r, kids, callee_expr, out, targets, name)
        elif r is not None and r.kind in (K.VAR_DECL, K.FIELD_DECL, K.PARM_DECL):
            key = function_type_key(r.type)
            if key is None and r.type.get_canonical().kind == T.RECORD:
                targs = r.type.get_canonical()
                if targs.get_num_template_arguments() > 0:
                    key = function_type_key(targs.get_template_argument_type(0))
            targets.append(('s', self.u.slot_of(callee_expr, self) or 'v:' + r.get_usr(), key))
            name = r.spelling
            if callee_expr is not None:
                args = kids[1:]
                out.extend(self.expr(callee_expr))
        elif callee_expr is not None and callee_expr.kind == K.LAMBDA_EXPR:
            key = self.u.lambda_function(callee_expr, self.name)
            targets.append(('l', key))
            args = kids[1:]
        elif r is None and callee_expr is not None:
            t = function_type_key(callee_expr.type) if callee_expr.type.kind != T.INVALID else None
            if t is not None:
                targets.append(('s', self.u.slot_of(callee_expr, self), t))
            elif callee_expr.kind in (K.OVERLOADED_DECL_REF, K.MEMBER_REF_EXPR, K.DECL_REF_EXPR,
                                      K.UNEXPOSED_EXPR) and callee_expr.spelling:
                targets.append(('n', callee_expr.spelling))
                name = callee_expr.spelling
            args = kids[1:]
            out.extend(self.expr(callee_expr))
        elif r is not None and r.kind in CLASS_KINDS:
            pass
        if r is not None and r.kind in FUNCTION_KINDS:
            fid = function_id(r)
            for i, a in enumerate(args):
                self.u.store_into('p:%s:%d' % (fid, i), a, self)
            # A pointer handed over with an enumerator beside it is kept under that key.
            keys = [key for key in map(self.u.key_of, args) if key is not None and key.startswith('k:')]
            for key in keys:
                for a in args:
                    self.u.store_into(key, a, self)
            if r.spelling in WRITES and callee_expr is not None and callee_expr.kind == K.MEMBER_REF_EXPR:
                inner = list(callee_expr.get_children())
                slot = self.u.slot_of(inner[0], self) if inner else None
                if slot is not None:
                    for a in args:
                        self.u.store_into(slot, a, self)
        containers = None
        for a in args:
            ctx = 'arg'
            s = strip(a)
            if s is not None and s.kind == K.DECL_REF_EXPR and s.type.get_canonical().kind in INTEGER_KINDS and \
                    s.referenced is not None and (s.referenced.get_usr() in self.bounded or self.integer_global(s)):
                # An index handed over with a container beside it.
                if containers is None:
                    containers = [b for b in args if b is not a and self.container_arg(b)]
                ctx = 'index' if containers else 'arg'
            self.index_into.append(frozenset().union(*map(self.roots, containers)) if ctx == 'index' else
                                   frozenset())
            sub = self.expr(a, ctx)
            self.index_into.pop()
            for n in sub:
                if n[0] == 'lambda':
                    targets.append(('l', n[1]))
            out.extend(n for n in sub if n[0] != 'lambda')
        if not targets and r is None and c.spelling:
            # A call of a dependent name in a template: every function of that name.
            targets.append(('n', c.spelling))
            name = c.spelling
        if not targets:
            return out
        targets = tuple(targets)
        if self.marked_line(c):
            self.marked.add(line)
            return out
        if r is not None and r.spelling in NUMBER_CONVERSIONS and args and \
                any(self.kind_subject(args[0]) in known for known in self.not_objects):
            return out
        for t in targets:
            self.callees.add(t)
            if not self.in_handler:
                self.direct.add(t)
        refs = self.argument_refs(args)
        if this is not None:
            refs = ((-1, ('struct', this)),) + refs
        out.append(('call', line, targets, name, refs))
        return out + self.whole_set(c, r, kids)

    def whole_set(self, c, r, kids):
        """For a class's assignment to a struct of the function: its fields hold nothing taken before."""
        if r is None or r.spelling != 'operator=' or not kids:
            return []
        target = strip(kids[0])
        if target is None or target.kind != K.DECL_REF_EXPR or self.local_of(target)[0] != 'owned':
            return []
        base = self.struct_base(target)
        return [('reset', base)] if base is not None else []

    def argument_refs(self, args):
        """What each argument hands the callee: a tracked local or parameter (a field of a struct), or a
        take made in place; and the structs whose fields the callee may read or set, the local pointers
        it may set through their address."""
        refs = []
        for i, a in enumerate(args):
            s = strip(a)
            if s is None:
                continue
            address = False
            if s.kind == K.UNARY_OPERATOR:
                inner = list(s.get_children())
                if inner and strip(inner[0]) is not None and strip(inner[0]).kind == K.DECL_REF_EXPR:
                    address = self.first_char(s) == '&'
                    s = strip(inner[0])
            if s.kind == K.DECL_REF_EXPR:
                where, vid = self.local_of(s)
                if vid is not None and where in ('tracked', 'param') and self.vars[vid][0] in ('ptr', 'param'):
                    refs.append((i, vid))
                    if address and where == 'tracked':
                        refs.append((i, ('out', vid)))
                base = self.struct_base(s)
                if base is not None:
                    refs.append((i, ('struct', base)))
                continue
            if s.kind == K.MEMBER_REF_EXPR:
                # A field of a struct the function has as its own or by reference hands over the field;
                # one of a record it reaches through a pointer (its object's too) is a take made here,
                # as is one of its own struct not yet set.
                vid = self.field_var(s)
                if vid is not None and self.vars[vid][0] == 'ptr' and self.bases[field_parts(vid)[0]][1] == '.':
                    refs.append((i, vid))
                    if base_index(field_parts(vid)[0]) is not None:
                        continue
            # A conditional hands over the take of either branch (n > 0 ? array->items : nullptr).
            if s.kind in (K.MEMBER_REF_EXPR, K.ARRAY_SUBSCRIPT_EXPR, K.CALL_EXPR, K.CONDITIONAL_OPERATOR) and \
                    s.type.get_canonical().kind == T.POINTER:
                take = self.value_take(s, s.location.line, False)
                if take is not None and take[0] != 'alias':
                    refs.append((i, take + (record_name(s.type),)))
        return tuple(refs)

    # ----- kinds
    def under(self, known, walk, c):
        """walk(c) with the values of known taken as no objects."""
        self.not_objects.append(known)
        try:
            return walk(c)
        finally:
            self.not_objects.pop()

    def kind_subject(self, c):
        """The decl usr of the value c names (v, &v, *v), else None."""
        c = strip(c)
        while c is not None and c.kind == K.UNARY_OPERATOR:
            kids = list(c.get_children())
            c = strip(kids[0]) if kids else None
        if c is None or c.kind != K.DECL_REF_EXPR or c.referenced is None:
            return None
        return c.referenced.get_usr() or None

    def kind_read(self, c):
        """For RValue_GetKind(v) or a local set to it: the decl usr of v, else None."""
        c = strip(c)
        if c is None:
            return None
        if c.kind == K.CALL_EXPR and c.referenced is not None and c.referenced.spelling == KIND_READER:
            kids = list(c.get_children())
            return self.kind_subject(kids[-1]) if len(kids) >= 2 else None
        if c.kind == K.DECL_REF_EXPR and c.referenced is not None:
            return self.kind_of.get(c.referenced.get_usr())
        return None

    def kind_tests(self, c):
        """(values that are no objects when c holds, those that are none when it does not), from its
        comparisons of a value's kind with the object kind joined by &&, || and !."""
        c = strip(c)
        none = (set(), set())
        if c is None:
            return none
        kids = list(c.get_children())
        if c.kind == K.UNARY_OPERATOR and len(kids) == 1 and self.text_of(c).startswith('!'):
            when_true, when_false = self.kind_tests(kids[0])
            return when_false, when_true
        if c.kind != K.BINARY_OPERATOR or len(kids) != 2:
            return none
        op = self.u.between(kids[0], kids[1]).strip()
        if op in ('&&', '||'):
            (t1, f1), (t2, f2) = self.kind_tests(kids[0]), self.kind_tests(kids[1])
            return (t1 | t2, f1 & f2) if op == '&&' else (t1 & t2, f1 | f2)
        if op not in ('==', '!='):
            return none
        for kind, value in (kids, kids[::-1]):
            kind = strip(kind)
            if kind is not None and kind.kind == K.DECL_REF_EXPR and kind.spelling == OBJECT_KIND:
                subject = self.kind_read(value)
                if subject is None:
                    return none
                return (set(), {subject}) if op == '==' else ({subject}, set())
        return none

    def no_object_cases(self, c):
        """Whether a group of case labels names kinds only, none of them the object kind (no default)."""
        while c is not None and c.kind in (K.CASE_STMT, K.DEFAULT_STMT):
            kids = list(c.get_children())
            if c.kind == K.DEFAULT_STMT or not kids:
                return False
            label = strip(kids[0])
            if label is None or label.kind != K.DECL_REF_EXPR or label.spelling == OBJECT_KIND or \
                    label.referenced is None or label.referenced.kind != K.ENUM_CONSTANT_DECL:
                return False
            c = kids[-1] if len(kids) > 1 else None
        return True

    @staticmethod
    def leaves(c):
        """Whether the statement c (a case's last) cannot fall through: it returns, throws or leaves."""
        while c is not None and c.kind in (K.COMPOUND_STMT, K.CASE_STMT, K.DEFAULT_STMT):
            kids = list(c.get_children())
            c = kids[-1] if kids else None
        return c is not None and c.kind in (K.RETURN_STMT, K.CXX_THROW_EXPR, K.BREAK_STMT, K.CONTINUE_STMT)

    def no_objects_after(self, c):
        """The values an if statement without else shows are no objects after it: those that are none
        when its test fails, when its branch cannot fall through (it returns, throws or leaves the loop)."""
        if c.kind != K.IF_STMT:
            return set()
        kids = list(c.get_children())
        if len(kids) < 2 or re.search(r'\belse\b', self.u.between(kids[-2], kids[-1])):
            return set()
        return self.kind_tests(kids[-2])[1] if self.leaves(kids[-1]) else set()

    def marked_line(self, c):
        """Whether the call's line, or the comment right above its statement, holds the no-script marker."""
        loc = c.location
        if loc.file is None:
            return False
        lines = self.u.lines(loc.file.name)
        n = loc.line - 1
        if n < len(lines) and MARKER.search(lines[n]):
            return True
        # Upwards through the lines of the same statement and the comment above it.
        n -= 1
        while 0 <= n < len(lines):
            text = lines[n].strip()
            if text.startswith('//'):
                if MARKER.search(text):
                    return True
            elif not text or text.endswith((';', '{', '}')):
                return False
            n -= 1
        return False

    def lock_call(self, c, r, kids, callee_expr, out, targets, name):
        line = c.location.line
        if r.spelling in ('Mutex_Lock', 'Mutex_Unlock'):
            subject = self.text_of(kids[1]) if len(kids) > 1 else '?'
            entering = r.spelling == 'Mutex_Lock'
            for a in kids[1:]:
                out.extend(self.expr(a, 'arg'))
        else:
            inner = list(callee_expr.get_children()) if callee_expr is not None else []
            subject = self.text_of(inner[0]) if inner else 'this'
            entering = r.spelling in LOCK_ENTERS
        vid = 'lock:%s' % subject
        if entering:
            self.vars[vid] = ('lock', subject, line, 'lock')
            out.append(('def', vid, (line, 'the lock %s' % subject), line))
        elif vid in self.vars:
            out.append(('use', vid, line))
            out.append(('kill', vid))
        return out
