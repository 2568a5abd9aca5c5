#!/usr/bin/python3
"""Changes made before a request for memory: candidates to read for wholeness on refusal.

Lists every function of src/ in which a statement that changes a record reachable beyond the function
is followed, on some path of the same function, by a request for memory. A refused request there may
leave the record changed while the call fails: the reader decides whether the function is whole on
refusal (the request comes first on every real path, the change is undone on failure, the request
cannot fail, a failure ends the process) or a fault to mend.

    shapes.py --build build/test [-j N] [--out DIR] [--subsystem NAME ...]
    shapes.py --source FILE          (one file alone, to see what the tool finds in it)

What counts as a change (see ShapeFunction): an assignment, a compound assignment or an increment of a
place outside the function's own storage (a member, a field reached through a pointer or a reference,
an element of storage not the function's own, a global or a static); a call of a mutating method on
such an object (erase, remove, pop, clear, swap, reset, release, assign, store ...; a container's
growth is a request and then a change); delete of such a place's pointer; a call of a function of the
sources whose action word (after the last '_' or '::') starts with a mutating verb (Remove, Release,
Free, Set, Add, Insert, Clear, Destroy ...) on such an object, a pointer not made fresh here, or with
no pointer or reference argument at all (a global table). A local pointer every assignment of which is
fresh memory (new, MemoryManager_Alloc, a Type_Create or Type_New, a local holder's get or release)
points at a record made aside: changes through it are not counted, nor are a constructor's changes to
its own object.

What counts as a request: a new expression (not a placement new), the growth of a standard container
or string (push_back, insert, emplace, resize, reserve, append, operator+=, operator+, a map's
operator[], a copy or a construction from a value), std::to_string, make_unique and make_shared, and a
call of a function of the sources that may allocate: transitively over the call graph of
tools/hazards (direct and virtual calls, stored hooks, std::function callbacks), seeded with the
memory manager's entries and every function that makes one of the requests above. A call of a function
that never returns (an error raised) ends the path and is no request.

Paths: the function's statements in evaluation order, every branch of an if, a ?: or a switch, a
loop's body twice (a change late in the body reaches a request early in the next turn), a catch
handler from any point of its try. No allowlist and no verdicts: a reading aid.
"""

import argparse
import collections
import json
import os
import re
import sys
import time
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'hazards'))

import clang.cindex as ci  # noqa: E402

import hazards  # noqa: E402  (sets up libclang)
import extract  # noqa: E402
from extract import K, T, strip  # noqa: E402

# The memory manager's entries: the requests every allocation of the engine ends in.
MANAGER_ENTRIES = {'MemoryManager_Alloc', 'MemoryManager_AllocAligned', 'MemoryManager_Realloc',
                   'MemoryManager_ReallocInPlace', 'operator new', 'operator new[]', 'malloc', 'calloc',
                   'realloc', 'strdup'}
# Methods of the standard containers and strings that ask memory (and change the object they grow).
GROWTH = {'push_back', 'emplace_back', 'push_front', 'emplace_front', 'emplace', 'emplace_hint', 'insert',
          'insert_or_assign', 'try_emplace', 'resize', 'reserve', 'append', 'assign', 'operator+=',
          'push', 'splice'}
# Methods of standard objects that change them without asking memory.
STD_MUTATING = {'erase', 'clear', 'pop_back', 'pop_front', 'pop', 'swap', 'reset', 'release', 'remove',
                'remove_if', 'extract', 'merge', 'store', 'exchange', 'fetch_add', 'fetch_sub', 'fetch_or',
                'fetch_and', 'compare_exchange_strong', 'compare_exchange_weak', 'shrink_to_fit',
                'operator=', 'operator++', 'operator--', 'operator-=', 'operator|=', 'operator&=',
                'unlock', 'lock', 'notify_one', 'notify_all', 'set'}
# Standard records whose construction from a value, copy or assignment asks memory.
STD_HOLDERS = re.compile(r'^std::(__cxx11::)?(basic_string|vector|map|unordered_map|set|unordered_set|'
                         r'multimap|multiset|deque|list|forward_list|function|basic_ostringstream|'
                         r'basic_stringstream|basic_istringstream|shared_ptr|queue|priority_queue|stack)\b')
STD_MAKERS = {'to_string', 'make_unique', 'make_shared', 'to_wstring', 'getline'}
# The first word of an action (after the last '_' or '::') that changes what the call is handed.
VERBS = {'Remove', 'Erase', 'Delete', 'Pop', 'Clear', 'Swap', 'Release', 'Free', 'Destroy', 'Unlink',
         'Detach', 'Unref', 'Reset', 'Set', 'Add', 'Insert', 'Push', 'Append', 'Put', 'Take', 'Move',
         'Store', 'Register', 'Unregister', 'Mark', 'Increment', 'Decrement', 'Attach', 'Link', 'Replace',
         'Assign', 'Update', 'Drop', 'Dispose', 'Truncate', 'Resize', 'Grow', 'Shrink', 'Enqueue', 'Dequeue',
         'Bind', 'Unbind', 'Retain', 'Ref', 'Steal', 'Adopt', 'Install', 'Uninstall', 'Reserve', 'Emplace',
         'Queue', 'Unqueue', 'Enable', 'Disable', 'Begin', 'End', 'Finish', 'Open', 'Close', 'Flush',
         'Commit', 'Apply', 'Change', 'Rename', 'Sort', 'Shuffle', 'Reverse', 'Fill', 'Copy', 'Put',
         'Write', 'Init', 'Initialise', 'Initialize', 'Shutdown', 'Kill', 'Deactivate', 'Activate'}
VERB = re.compile(r'^([A-Z][a-z]+|[a-z]+)')
ACTION_WORDS = {v.lower() for v in VERBS}
# A placement new names where it builds.
PLACEMENT = re.compile(r'^\s*(::\s*)?new\s*\(')

CHG, REQ = 'chg', 'req'


def action_verb(name):
    """The first word of a function's action: the text after the last '::' and then after the last '_'."""
    last = name.rsplit('::', 1)[-1]
    action = last.rsplit('_', 1)[-1] if '_' in last.strip('_') else last
    m = VERB.match(action)
    return m.group(1) if m else ''


class ShapeFunction(extract.Function):
    """The hazards walker with two more kinds of node: ('chg', line, text) for a change of a record
    reachable beyond the function, ('req', line, text) for a direct request for memory."""

    def __init__(self, unit, key, name, file, line, cursor):
        super().__init__(unit, key, name, file, line, cursor)
        self.constructor = cursor.kind == K.CONSTRUCTOR
        self.fresh = self.fresh_locals(cursor)

    # ----- what lies outside the function
    def fresh_locals(self, cursor):
        """The usrs of the local pointers every assignment of which is fresh memory."""
        assigned = collections.defaultdict(list)

        def visit(n):
            if n.kind == K.VAR_DECL and n.type.get_canonical().kind == T.POINTER:
                init = [k for k in n.get_children() if k.kind.is_expression()]
                if init:
                    assigned[n.get_usr()].append(init[-1])
            elif n.kind == K.BINARY_OPERATOR:
                kids = list(n.get_children())
                if len(kids) == 2:
                    lhs = strip(kids[0])
                    if lhs is not None and lhs.kind == K.DECL_REF_EXPR and lhs.referenced is not None and \
                            lhs.referenced.kind == K.VAR_DECL and \
                            lhs.type.get_canonical().kind == T.POINTER and \
                            self.u.between(kids[0], kids[1]).strip() == '=':
                        assigned[lhs.referenced.get_usr()].append(kids[1])
            for k in n.get_children():
                if k.kind != K.LAMBDA_EXPR:
                    visit(k)

        for k in cursor.get_children():
            if k.kind == K.COMPOUND_STMT:
                visit(k)
        return {usr for usr, values in assigned.items() if all(self.is_fresh(v) for v in values)}

    def is_fresh(self, v):
        v = strip(v)
        if v is None:
            return False
        if v.kind in (K.CXX_NULL_PTR_LITERAL_EXPR, K.GNU_NULL_EXPR, K.INTEGER_LITERAL):
            return True
        if v.kind == K.CXX_NEW_EXPR:
            return True
        if v.kind == K.CONDITIONAL_OPERATOR:
            return all(self.is_fresh(k) for k in list(v.get_children())[1:])
        if v.kind == K.CALL_EXPR:
            name = v.spelling or ''
            if name in extract.ALLOCATIONS or extract.MAKER.match(name):
                return True
            kids = list(v.get_children())
            callee = strip(kids[0]) if kids else None
            if name in ('get', 'release') and callee is not None and callee.kind == K.MEMBER_REF_EXPR:
                inner = list(callee.get_children())
                base = strip(inner[0]) if inner else None
                return base is not None and base.kind == K.DECL_REF_EXPR and \
                    self.local_of(base)[0] == 'owned'
        return False

    def declared_local(self, r):
        usr = r.get_usr()
        return usr in self.owned or usr in self.var_of

    def place_outside(self, e):
        """Whether the place e names lies outside the function's own storage."""
        e = strip(e)
        if e is None:
            return False
        k = e.kind
        if k == K.DECL_REF_EXPR:
            r = e.referenced
            if r is None:
                return False
            if r.kind == K.VAR_DECL:
                if extract.static_storage(r):
                    return True
                if r.type.get_canonical().kind in (T.LVALUEREFERENCE, T.RVALUEREFERENCE):
                    return True
                return not self.declared_local(r)
            if r.kind == K.PARM_DECL:
                return r.type.get_canonical().kind in (T.LVALUEREFERENCE, T.RVALUEREFERENCE)
            if r.kind == K.FIELD_DECL:
                return not self.constructor
            return False
        if k == K.MEMBER_REF_EXPR:
            kids = list(e.get_children())
            base = strip(kids[0]) if kids else None
            if base is None or base.kind == K.CXX_THIS_EXPR:
                return not self.constructor
            if base.type.get_canonical().kind == T.POINTER:
                return self.pointer_outside(base)
            return self.place_outside(base)
        if k == K.ARRAY_SUBSCRIPT_EXPR:
            kids = list(e.get_children())
            base = strip(kids[0]) if kids else None
            if base is None:
                return False
            if base.type.get_canonical().kind == T.CONSTANTARRAY:
                return self.place_outside(base)
            return self.pointer_outside(base)
        if k == K.UNARY_OPERATOR:
            kids = list(e.get_children())
            if kids and self.first_char(e) == '*':
                return self.pointer_outside(kids[0])
            return False
        if k == K.CALL_EXPR:
            kids = list(e.get_children())
            callee = strip(kids[0]) if kids else None
            name = e.spelling or ''
            if callee is not None and callee.kind == K.MEMBER_REF_EXPR:
                inner = list(callee.get_children())
                obj = inner[0] if inner else None
                if obj is None:
                    return not self.constructor
                if name in extract.OWN_ELEMENTS or name in ('operator*', 'operator->', 'get', 'value'):
                    if strip(obj).type.get_canonical().kind == T.POINTER:
                        return self.pointer_outside(obj)
                    return self.place_outside(obj)
                return True
            if name in ('operator[]', 'operator*', 'operator->') and len(kids) >= 1:
                # An operator call: its first operand is the object.
                obj = next((x for x in kids if strip(x) is not None and strip(x).kind != K.DECL_REF_EXPR
                            or (strip(x).referenced is not None and
                                strip(x).referenced.kind not in extract.FUNCTION_KINDS)), None)
                return self.place_outside(obj) if obj is not None else True
            return e.type.get_canonical().kind in (T.LVALUEREFERENCE, T.RVALUEREFERENCE) or \
                e.type.get_canonical().kind != T.RECORD
        if k == K.CONDITIONAL_OPERATOR:
            return any(self.place_outside(x) for x in list(e.get_children())[1:])
        return False

    def pointer_outside(self, p):
        """Whether the pointer value p points at storage outside the function's own fresh records."""
        p = strip(p)
        if p is None:
            return False
        k = p.kind
        if k == K.CXX_THIS_EXPR:
            return not self.constructor
        if k == K.DECL_REF_EXPR:
            r = p.referenced
            if r is None:
                return False
            if r.kind == K.VAR_DECL and not extract.static_storage(r) and self.declared_local(r):
                if p.type.get_canonical().kind == T.CONSTANTARRAY:
                    return False
                return r.get_usr() not in self.fresh
            return True
        if k == K.UNARY_OPERATOR:
            kids = list(p.get_children())
            if kids and self.first_char(p) == '&':
                return self.place_outside(kids[0])
            return True
        if k == K.CXX_NEW_EXPR or k in (K.CXX_NULL_PTR_LITERAL_EXPR, K.GNU_NULL_EXPR):
            return False
        if k == K.CALL_EXPR and self.is_fresh(p):
            return False
        if k == K.CALL_EXPR and (p.spelling or '') in ('get', 'operator->', 'data'):
            kids = list(p.get_children())
            callee = strip(kids[0]) if kids else None
            inner = list(callee.get_children()) if callee is not None and callee.kind == K.MEMBER_REF_EXPR else []
            if inner:
                return self.place_outside(inner[0]) if strip(inner[0]).type.get_canonical().kind != T.POINTER \
                    else self.pointer_outside(inner[0])
        if k == K.CALL_EXPR and (p.spelling or '') == 'operator->':
            kids = [x for x in p.get_children() if strip(x) is not None]
            if kids:
                return self.place_outside(kids[0])
        return True

    def line_text(self, c):
        loc = c.location
        if loc.file is None:
            return '?'
        lines = self.u.lines(loc.file.name)
        n = loc.line - 1
        text = lines[n].strip() if 0 <= n < len(lines) else '?'
        return text if len(text) <= 110 else text[:107] + '...'

    def node(self, kind, c, what=None):
        return (kind, c.location.line, what or self.line_text(c))

    # ----- the walk
    def expr(self, c, ctx=None):
        k = c.kind
        if k == K.CXX_NEW_EXPR:
            out = super().expr(c, ctx)
            if not PLACEMENT.match(self.text_of(c, 200)):
                out.append(self.node(REQ, c))
            return out
        if k == K.CXX_DELETE_EXPR:
            out = super().expr(c, ctx)
            kids = list(c.get_children())
            if kids and self.place_outside_value(kids[-1]):
                out.append(self.node(CHG, c))
            return out
        if k == K.UNARY_OPERATOR:
            out = super().expr(c, ctx)
            text = self.text_of(c, 400)
            kids = list(c.get_children())
            if kids and (text.startswith(('++', '--')) or text.endswith(('++', '--'))) and \
                    self.place_outside(kids[0]):
                out.append(self.node(CHG, c))
            return out
        return super().expr(c, ctx)

    def place_outside_value(self, e):
        """For a pointer handed to delete or a release: whether it is one kept outside the function."""
        s = strip(e)
        if s is None:
            return False
        if s.kind == K.DECL_REF_EXPR and s.referenced is not None and s.referenced.kind == K.VAR_DECL and \
                self.declared_local(s.referenced) and not extract.static_storage(s.referenced):
            # A local pointer: the record it points at is released, outside unless made here.
            return self.pointer_outside(s)
        if s.kind == K.DECL_REF_EXPR and s.referenced is not None and s.referenced.kind == K.PARM_DECL:
            return True
        return self.place_outside(s) or self.pointer_outside(s)

    def binary(self, c, ctx=None):
        out = super().binary(c, ctx)
        kids = list(c.get_children())
        if len(kids) == 2:
            op = self.u.between(kids[0], kids[1]).strip()
            if op.endswith('=') and op not in extract.COMPARISONS and self.place_outside(kids[0]):
                out.append(self.node(CHG, c))
        return out

    def call(self, c):
        out = super().call(c)
        r = c.referenced
        if r is None:
            return out
        name = r.spelling or ''
        qname = extract.qualified(r)
        kids = list(c.get_children())
        callee = strip(kids[0]) if kids else None
        obj = None
        # A method called by name (not an operator written as such, whose first child is its object).
        member = callee is not None and callee.kind == K.MEMBER_REF_EXPR and callee.referenced is not None \
            and callee.referenced.get_usr() == r.get_usr()
        if member:
            inner = list(callee.get_children())
            obj = inner[0] if inner else None
        operator = name.startswith('operator') and not member
        if operator and kids:
            # An operator written as such: its first operand is the object.
            operands = [x for x in kids if not (strip(x) is not None and strip(x).kind == K.DECL_REF_EXPR and
                                                strip(x).referenced is not None and
                                                strip(x).referenced.kind in extract.FUNCTION_KINDS)]
            obj = operands[0] if operands else None
        if name in MANAGER_ENTRIES:
            out.append(self.node(REQ, c))
            return out
        std = qname.startswith('std::')
        outside = None

        def object_outside():
            if obj is None:
                return member and not self.constructor
            s = strip(obj)
            if s is not None and s.type.get_canonical().kind == T.POINTER:
                return self.pointer_outside(obj)
            return self.place_outside(obj)

        if r.kind == K.CONSTRUCTOR:
            parent = r.semantic_parent
            pname = extract.qualified(parent) if parent is not None else ''
            args = [x for x in kids if x.kind.is_expression()]
            if STD_HOLDERS.match(pname) and args and not self.moved(args):
                out.append(self.node(REQ, c, None))
            return out
        if std or (operator and self.std_object(obj)):
            if name in GROWTH or (name == 'operator+' and self.std_object(obj)) or \
                    (name == 'operator[]' and self.std_map(obj)) or \
                    (name == 'operator=' and self.std_object(obj) and STD_HOLDERS.match(
                        self.record_of(obj)) and not self.moved(kids[1:])):
                out.append(self.node(REQ, c))
                outside = object_outside()
                if outside and name not in ('operator+', 'reserve'):
                    out.append(self.node(CHG, c))
                return out
            if name in STD_MAKERS:
                out.append(self.node(REQ, c))
                return out
            if name in STD_MUTATING and object_outside():
                out.append(self.node(CHG, c))
            return out
        if name in ('free',):
            if any(self.place_outside_value(a) for a in kids[1:]):
                out.append(self.node(CHG, c))
            return out
        if operator:
            if name in ('operator=', 'operator+=', 'operator-=', 'operator++', 'operator--') and \
                    obj is not None and self.place_outside(obj):
                out.append(self.node(CHG, c))
            return out
        verb = action_verb(qname or name)
        if verb not in VERBS and verb.lower() not in ACTION_WORDS:
            return out
        if r.kind == K.FUNCTION_DECL and '_' not in name.strip('_'):
            # A free function named without a module (ReleaseConsole): an accessor, not an action.
            return out
        if member and r.kind == K.CXX_METHOD and not r.is_static_method():
            if object_outside():
                out.append(self.node(CHG, c))
            return out
        args = kids[1:] if callee is not None and callee.kind in (K.DECL_REF_EXPR, K.OVERLOADED_DECL_REF,
                                                                  K.MEMBER_REF_EXPR) else kids
        handed = False
        for a in args:
            s = strip(a)
            if s is None:
                continue
            t = a.type.get_canonical()
            if t.kind == T.POINTER and t.get_pointee().get_canonical().kind not in (
                    T.FUNCTIONPROTO, T.FUNCTIONNOPROTO, T.CHAR_S, T.SCHAR, T.UCHAR, T.CHAR_U):
                handed = True
                if self.place_outside_value(a):
                    out.append(self.node(CHG, c))
                    return out
            elif t.kind == T.RECORD and s.kind in (K.DECL_REF_EXPR, K.MEMBER_REF_EXPR, K.ARRAY_SUBSCRIPT_EXPR):
                handed = True
                if self.place_outside(a):
                    out.append(self.node(CHG, c))
                    return out
        if not handed:
            out.append(self.node(CHG, c))
        return out

    @staticmethod
    def moved(args):
        """Whether a construction's or assignment's one value is moved in (std::move, a temporary)."""
        if len(args) != 1:
            return False
        s = strip(args[0])
        if s is None:
            return False
        if s.kind == K.CALL_EXPR and s.spelling == 'move':
            return True
        return s.kind == K.CALL_EXPR and s.referenced is not None and s.referenced.kind != K.CONSTRUCTOR and \
            s.type.get_canonical().kind == T.RECORD

    @staticmethod
    def record_of(e):
        s = strip(e)
        if s is None:
            return ''
        t = s.type.get_canonical()
        if t.kind in (T.POINTER, T.LVALUEREFERENCE, T.RVALUEREFERENCE):
            t = t.get_pointee().get_canonical()
        d = t.get_declaration()
        return extract.qualified(d) if d is not None and not d.kind.is_invalid() else ''

    def std_object(self, e):
        return self.record_of(e).startswith('std::')

    def std_map(self, e):
        return re.match(r'^std::(__cxx11::)?(map|unordered_map)\b', self.record_of(e)) is not None


class ShapeUnit(extract.Unit):
    def make_function(self, key, name, file, line, cursor):
        return ShapeFunction(self, key, name, file, line, cursor)


def parse_unit(job):
    path, args, root = job
    sys.setrecursionlimit(20000)
    index = ci.Index.create()
    tu = index.parse(path, args=args)
    errors = ['%s:%d: %s' % (d.location.file, d.location.line, d.spelling)
              for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    unit = ShapeUnit(root, hazards._seen)
    unit.walk_unit(tu)
    for f in unit.functions.values():
        f['callees'] = sorted(f['callees'], key=repr)
        f['marked_lines'] = sorted(f['marked_lines'])
        f['direct'] = sorted(f['direct'], key=repr)
    return {'path': path, 'errors': errors, 'functions': unit.functions, 'classes': unit.classes,
            'methods': unit.methods, 'stores': unit.stores, 'flows': unit.flows}


def walk_nodes(prog):
    for n in prog:
        yield n
        op = n[0]
        if op == 'alt':
            for b in n[1]:
                yield from walk_nodes(b)
        elif op == 'loop':
            for p in (n[1], n[2], n[3]):
                yield from walk_nodes(p)
        elif op == 'switch':
            yield from walk_nodes(n[1])
            yield from walk_nodes(n[2])
        elif op == 'try':
            yield from walk_nodes(n[1])
            for h in n[2]:
                yield from walk_nodes(h)


def allocating_set(graph):
    """The functions that may ask memory, with for each the next step towards a request (a seed's step
    is the text of its request)."""
    step = {}
    for k, f in graph.functions.items():
        name = f['name']
        if name.rsplit('::', 1)[-1] in MANAGER_ENTRIES or name in MANAGER_ENTRIES:
            step[k] = ('seed', name)
            continue
        for n in walk_nodes(f['program']):
            if n[0] == REQ:
                step[k] = ('seed', '%s:%d %s' % (os.path.basename(f['file']), n[1], n[2]))
                break
    reverse = collections.defaultdict(set)
    for k, callees in graph.edges.items():
        for c in callees:
            reverse[c].add(k)
    queue = collections.deque(sorted(step))
    while queue:
        k = queue.popleft()
        for caller in sorted(reverse.get(k, ())):
            if caller not in step:
                step[caller] = ('via', k)
                queue.append(caller)
    return step


def path_of(graph, step, k, most=6):
    names = []
    while k is not None and len(names) < most:
        s = step.get(k)
        if s is None:
            break
        if s[0] == 'seed':
            names.append(graph.functions[k]['name'])
            if s[1] != graph.functions[k]['name']:
                names.append(s[1])
            return names
        names.append(graph.functions[k]['name'])
        k = s[1]
    return names + ['...']


NONE = ('none',)


class Finder:
    """Runs a function's program over the set of first changes on the ways to each point."""

    def __init__(self, graph, allocating, noreturn):
        self.graph = graph
        self.allocating = allocating
        self.noreturn = noreturn

    def find(self, fn):
        self.found = []
        self.frames = []
        self.run(fn['program'], frozenset([NONE]))
        return self.found

    def request(self, S, line, text, via=None):
        changes = [c for c in S if c is not NONE]
        if changes:
            first = min(changes)
            self.found.append((first, (line, text, via)))

    def call_effect(self, node):
        """(request: the callee that may allocate or None, ends)."""
        targets = node[2]
        ids = self.graph.resolve_all(targets)
        if len(targets) == 1 and targets[0][0] == 'd' and (
                targets[0][1] in self.noreturn or targets[0][1].endswith(hazards.NORETURN_EXTERNAL)):
            return None, True
        for i in sorted(ids):
            if i in self.allocating:
                return i, False
        return None, False

    @staticmethod
    def join(*states):
        live = [s for s in states if s is not None]
        if not live:
            return None
        return frozenset().union(*live)

    def run(self, prog, S):
        for node in prog:
            op = node[0]
            if op == 'case':
                if self.frames and self.frames[-1]['kind'] == 'switch':
                    S = self.join(S, self.frames[-1]['entry'])
                continue
            if S is None:
                continue
            if op == CHG:
                if NONE in S:
                    S = (S - {NONE}) | {(node[1], node[2])}
            elif op == REQ:
                self.request(S, node[1], node[2])
            elif op == 'call':
                callee, ends = self.call_effect(node)
                if ends:
                    S = None
                    continue
                if callee is not None:
                    self.request(S, node[1], node[3], callee)
            elif op == 'alt':
                S = self.join(*[self.run(b, S) for b in node[1]])
            elif op == 'loop':
                S = self.loop(node, S)
            elif op == 'switch':
                S = self.run(node[1], S)
                if S is None:
                    continue
                self.frames.append({'kind': 'switch', 'entry': S, 'breaks': []})
                end = self.run(node[2], None)
                frame = self.frames.pop()
                S = self.join(end, frame['entry'], *frame['breaks'])
            elif op == 'break':
                for frame in reversed(self.frames):
                    if frame['kind'] in ('loop', 'switch'):
                        frame['breaks'].append(S)
                        break
                S = None
            elif op == 'cont':
                for frame in reversed(self.frames):
                    if frame['kind'] == 'loop':
                        frame['conts'].append(S)
                        break
                S = None
            elif op in ('ret', 'throw'):
                S = None
            elif op == 'try':
                self.frames.append({'kind': 'try', 'seen': [S]})
                after = self.run(node[1], S)
                frame = self.frames.pop()
                start = self.join(after, *frame['seen'])
                S = self.join(after, *[self.run(h, start) for h in node[2]])
            if S is not None:
                for frame in self.frames:
                    if frame['kind'] == 'try':
                        frame['seen'].append(S)
        return S

    def loop(self, node, S):
        _, cond, body, inc, do_first = node
        back, exits = None, []
        for _ in range(3):
            head = self.join(S, back)
            if head is None:
                break
            if not do_first:
                head = self.run(cond, head)
                exits.append(head)
                if head is None:
                    break
            self.frames.append({'kind': 'loop', 'breaks': [], 'conts': []})
            turn = self.run(body, head)
            frame = self.frames.pop()
            turn = self.join(turn, *frame['conts'])
            if turn is not None:
                turn = self.run(inc, turn)
            if do_first and turn is not None:
                turn = self.run(cond, turn)
                exits.append(turn)
            exits.extend(frame['breaks'])
            if turn == back:
                break
            back = turn
        return self.join(*exits) if exits else None


def subsystem_of(rel):
    parts = rel.split(os.sep)
    return parts[1] if len(parts) > 2 and parts[0] == 'src' else parts[0] if len(parts) > 1 else '.'


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', help='a build folder with compile_commands.json')
    ap.add_argument('--source', help='one file to read alone')
    ap.add_argument('--root', help='the source tree (default: the worktree of this tool)')
    ap.add_argument('-j', type=int, default=os.cpu_count() or 2)
    ap.add_argument('--out', help='a folder: one file <subsystem>.txt per subsystem instead of the output')
    ap.add_argument('--subsystem', action='append', help='list only these subsystems (src/<folder>)')
    opts = ap.parse_args()
    if not opts.build and not opts.source:
        ap.error('give --build or --source')

    tree = os.path.abspath(opts.root or os.path.join(HERE, '..', '..'))
    started = time.time()
    if opts.source:
        source = os.path.abspath(opts.source)
        root = os.path.dirname(source) + os.sep
        tree = os.path.dirname(root.rstrip(os.sep))
        jobs = [(source, ['-x', 'c++', '-std=c++20', '-resource-dir', hazards.RESOURCE_DIR], root)]
    else:
        root = os.path.join(tree, 'src') + os.sep
        with open(os.path.join(opts.build, 'compile_commands.json'), encoding='utf-8') as f:
            db = json.load(f)
        jobs = [(e['file'], hazards.clang_args(e), root) for e in db
                if e['file'].startswith(root) or ('/Unity/' in e['file'] and '/CMakeFiles/hc_' in e['file'])]
        jobs.sort(key=lambda j: -os.path.getsize(j[0]) if not j[0].endswith('.cxx') else -10**9)
    with ProcessPoolExecutor(max_workers=max(1, min(opts.j, len(jobs)))) as pool:
        units = list(pool.map(parse_unit, jobs, chunksize=1))
    status = 0
    for u in units:
        if u['errors']:
            print('shapes: %s does not parse: %s' % (u['path'], '; '.join(u['errors'][:3])), file=sys.stderr)
            status = 1
    graph = hazards.Graph(units)
    noreturn = hazards.find_noreturn(graph)
    allocating = allocating_set(graph)
    finder = Finder(graph, allocating, noreturn)

    groups = collections.defaultdict(list)
    for k in sorted(graph.functions, key=lambda k: (graph.functions[k]['file'], graph.functions[k]['line'])):
        fn = graph.functions[k]
        if not fn['file'].startswith(root):
            continue
        found = finder.find(fn)
        if not found:
            continue
        first_change, first_request = min(found, key=lambda f: (f[1][0], f[0]))
        rel = os.path.relpath(fn['file'], tree)
        lines = ['%s:%d %s' % (rel, fn['line'], fn['name']),
                 '    change  %d: %s' % first_change,
                 '    request %d: %s' % first_request[:2]]
        if first_request[2] is not None:
            lines[-1] += '  [%s]' % ' > '.join(path_of(graph, allocating, first_request[2]))
        more = sorted({f[1][0] for f in found} - {first_request[0]})
        if more:
            lines.append('    requests after changes also at %s' % ', '.join(map(str, more[:12])) +
                         (' ...' if len(more) > 12 else ''))
        groups[subsystem_of(rel)].append('\n'.join(lines))

    wanted = set(opts.subsystem or groups)
    summary = []
    for sub in sorted(groups):
        if sub not in wanted:
            continue
        head = '# src/%s/: %d functions change a record, then ask memory on some path' % (sub, len(groups[sub]))
        text = head + '\n\n' + '\n'.join(groups[sub]) + '\n'
        summary.append('%-12s %5d' % (sub, len(groups[sub])))
        if opts.out:
            os.makedirs(opts.out, exist_ok=True)
            with open(os.path.join(opts.out, sub + '.txt'), 'w', encoding='utf-8') as f:
                f.write(text)
        else:
            print(text)
    print('shapes: candidates per subsystem')
    print('\n'.join(summary))
    print('shapes: %d functions, %d may ask memory, %d candidates, %.1f s' % (
        len(graph.functions), len(allocating), sum(len(groups[s]) for s in groups if s in wanted),
        time.time() - started))
    return status


if __name__ == '__main__':
    sys.exit(main())
