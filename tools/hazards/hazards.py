#!/usr/bin/python3
"""Hazards held across script code.

Script code may run from inside an engine call (a valueOf or toString, a getter or setter, an event, a
callback, a dispose method) and may destroy, grow, shrink or reorder anything. This analysis reports
every function that takes a value from a table, a pool, a container, an array's items, a buffer's block,
a map entry or an iterator (a pointer, a reference, an iterator, a count read from one) or a lock, then
calls a function that can run script code, then uses what it took.

    hazards.py --build build/test [--allowlist tools/hazards/allowlist.txt] [-j N]
    hazards.py --source tools/hazards/fixture/seeded.cpp --expect tools/hazards/fixture/expected.txt
               [--allowlist tools/hazards/fixture/allowlist.txt]

The first form parses the units of compile_commands.json whose files lie under src/ (the unity units
too, cursors attributed to their real files); it exits 1 on a report whose key is not in the
allowlist (or whose checked reason does not hold, see check_reason) and on an allowlist entry that no
report matches. The second parses one file and exits 1 unless the keys it reports and does not allow
are exactly those expected.

A report: the key (function|name|callee, stable across line moves), the take (file:line, what), the call
(file:line, the callee and its path to a root of roots.py: the shortest, where a call made only in a
catch handler counts as several, so that an event's own code shows before its error report) and the use
(file:line). With --update the allowlist is rewritten to the reports (see write_allowlist). A reason
that says the take is found again by id, or only compared, names the re-find or the comparison in
backquotes, and the analysis checks it: no member of the take may be read after the call before that.

What counts as a call that can run script code: one that reaches a root and can return (a function that
always ends by throwing is no such call). A function pointer read from a field or a variable reaches
what is stored there (an assignment, an initialiser table at the field's place, the default given where
the field is declared, an argument landing in it); one a call hands back reaches what was kept under
the key that call names (a field by its member pointer, an enumerator beside the pointer where it was
stored), else what the callee returns (its parameters read as that call's arguments), else, for storage
outside the sources, every function of its type. A call whose line (or the comment line above it) holds
"hazards: no-script" is not counted: it marks a call made in a mode in which its callee runs none; put
it in the function that knows the mode, at that call, not at the callers of that function. Nor is a
conversion to a number (which runs script code only for an object) of a value the function has tested
not to be one: in the branch of a test of its kind, after an if that leaves when it is one, or in a
switch's cases of other kinds.

What counts as a take: a place outside the function's own storage (a local, a fixed array or member of
it, what a method hands out of its own object, such as a compiled function's frame slot, what a helper
hands back of its argument's own storage, are its own; so is fresh memory and what a Type_Create or
Type_New makes); an array, object or text an argument of the caller's argument array holds is held by
it, though not an array's items, which script code can move (a pointer into them is a take, also as
either branch of a condition handed to a callee); a count is a container's size, count or length (a
member, a method without arguments, a function of a table or of a container handed to it), not any
integer.

Where a take is kept: in a local; in a field of a struct of the function, of a struct handed to it by
reference, or of its object (a member), set by the function or by a callee it hands the struct to (its
summary: the fields it leaves set), and read by it or by such a callee (the fields it reads, and those
it reads after script code: held); in a local whose address it hands to a callee that sets it (an
out-parameter). A field of a record reached through a pointer is that record's own, read again at each
use: handed to a callee it is a take made there. A struct set whole holds nothing taken before.

Counts and indexes: a local compared with a count (a count in a local, one read in place, a constant the
count was compared with before: `n >= 16` makes 16 stand for n) is bounded by it, and its use as an index
into the counted container (a subscript outside the function's own fixed arrays, or an argument beside
that container) is a use of the count. An integer global or static read or changed, then used as an
index (directly or through a local copy) after a call that can run script code, is reported too.
"""

import argparse
import collections
import glob
import heapq
import json
import os
import re
import shlex
import sys
import time
from concurrent.futures import ProcessPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import clang.cindex as ci  # noqa: E402

ci.Config.set_library_file('/usr/lib/llvm-14/lib/libclang.so.1')

import extract  # noqa: E402
from roots import CONVERSION_ENTRIES, CONVERSION_PREFIXES, DISPOSE_ROOTS, ROOTS  # noqa: E402

# libclang's own headers (stddef.h and the like): the resource folder of the installed version.
RESOURCE_DIR = (sorted(glob.glob('/usr/lib/llvm-14/lib/clang/*')) or ['/usr/lib/llvm-14/lib/clang/14'])[-1]
# Functions outside the sources that never return.
NORETURN_EXTERNAL = ('@F@abort#', '@F@exit#', '@N@std@F@terminate#', '@F@_Exit#', '@F@longjmp#',
                     '@F@__assert_fail#')

# What a call made only in a catch handler counts for in the path shown (see Graph.shown_steps).
HANDLER_STEPS = 4

# The reasons of the allowlist entries that the tool writes for a report still to be triaged, by the
# family it guesses from the report's path (see family).
UNTRIAGED = 'not yet triaged: '
FAMILIES = {
    'conversion': UNTRIAGED + 'a conversion (valueOf, toString, a setter) after the take; read the arguments '
                              'first or find the record again',
    'walk': UNTRIAGED + 'an event or callback runs during a walk; walk by id with a stamp, or find the record '
                        'again by id',
    'dispose': UNTRIAGED + 'a dispose method runs script code while the value is held; release after the use, '
                           'or find the record again',
    'deeper': UNTRIAGED + 'a callee that may run script code through a deeper path; check the path, then mend '
                          'or narrow it',
}

# A reason that says the take is found again by id, or only compared, is checked (see check_reason): it
# must name the re-find or the comparison in backquotes.
CHECKED = re.compile(r'again by (its |their )?(id|index)|only compared|is compared')
NAMED = re.compile(r'`([^`]+)`')

_seen = set()


def clang_args(entry):
    words = shlex.split(entry['command']) if 'command' in entry else list(entry['arguments'])
    out, skip = [], False
    for w in words[1:]:
        if skip:
            skip = False
            continue
        if w in ('-o', '-c'):
            skip = True
            continue
        if w == entry['file'] or w.startswith(('-f', '-W', '-O', '-g', '-M')):
            continue
        out.append(w)
    return out + ['-resource-dir', RESOURCE_DIR, '-Wno-everything']


def parse_unit(job):
    path, args, root = job
    # Long else-if chains and sums nest deeply.
    sys.setrecursionlimit(20000)
    index = ci.Index.create()
    tu = index.parse(path, args=args)
    errors = ['%s:%d: %s' % (d.location.file, d.location.line, d.spelling)
              for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    unit = extract.Unit(root, _seen)
    unit.walk_unit(tu)
    for f in unit.functions.values():
        f['callees'] = sorted(f['callees'], key=repr)
        f['marked_lines'] = sorted(f['marked_lines'])
        f['direct'] = sorted(f['direct'], key=repr)
    return {'path': path, 'errors': errors, 'functions': unit.functions, 'classes': unit.classes,
            'methods': unit.methods, 'stores': unit.stores, 'flows': unit.flows}


class Graph:
    def __init__(self, units):
        self.functions = {}
        self.classes = {}
        self.methods = collections.defaultdict(set)   # (class, name) -> method ids
        self.destructors = collections.defaultdict(set)
        self.stores_to = collections.defaultdict(set)
        self.by_type = collections.defaultdict(set)
        self.loose = collections.defaultdict(set)
        self.flows = collections.defaultdict(set)
        self.by_name = collections.defaultdict(set)
        for u in units:
            for k, f in u['functions'].items():
                if k not in self.functions:
                    f['key'] = k
                    self.functions[k] = f
            for c, bases in u['classes'].items():
                self.classes.setdefault(c, bases)
            for cls, name, mid in u['methods']:
                self.methods[(cls, name)].add(mid)
                if name.startswith('~'):
                    self.destructors[cls].add(mid)
            for slot, key, fid in u['stores']:
                if slot:
                    self.stores_to[slot].add(fid)
                elif key:
                    self.loose[key].add(fid)
                if key:
                    self.by_type[key].add(fid)
            for slot, source in u['flows']:
                self.flows[slot].add(source)
        for k, f in self.functions.items():
            self.by_name[f['name'].rsplit('::', 1)[-1]].add(k)
        self.derived = collections.defaultdict(set)
        for c, bases in self.classes.items():
            for b in bases:
                self.derived[b].add(c)
        self._resolved = {}
        self.edges = {k: self.resolve_all(f['callees']) for k, f in self.functions.items()}
        self.direct = {k: self.resolve_all(f['direct']) for k, f in self.functions.items()}

    def subclasses(self, cls):
        out, todo = {cls}, [cls]
        while todo:
            for d in self.derived.get(todo.pop(), ()):
                if d not in out:
                    out.add(d)
                    todo.append(d)
        return out

    def resolve(self, target):
        target = tuple(target)
        hit = self._resolved.get(target)
        if hit is not None:
            return hit
        kind = target[0]
        out = set()
        if kind == 'd' or kind == 'l':
            out.add(target[1])
        elif kind == 'virt':
            out.add(target[1])
            for c in self.subclasses(target[2]):
                out |= self.methods.get((c, target[3]), set())
        elif kind == 'dtor':
            for c in self.subclasses(target[1]):
                out |= self.destructors.get(c, set())
        elif kind == 's':
            # What was stored into the slot or into any slot copied into it. A slot into which the
            # sources store nothing holds what outside code put there (the graphics library's entry
            # points): no function of the sources.
            seen, todo = set(), [target[1]] if target[1] else []
            while todo:
                slot = todo.pop()
                if slot in seen:
                    continue
                seen.add(slot)
                if extract.PICK in slot:
                    todo.append(next((s for s in slot.split(extract.PICK) if self.holds(s)), ''))
                    continue
                if slot.startswith('opaque:'):
                    out |= self.by_type.get(slot[len('opaque:'):], set())
                    continue
                if slot.startswith('call:'):
                    fid, site = slot[len('call:'):].split(extract.CALL_SITE)
                    out |= self.stores_to.get('r:' + fid, set())
                    todo.extend(self.returns(fid, site))
                    continue
                out |= self.stores_to.get(slot, set())
                todo.extend(self.flows.get(slot, ()))
            if not target[1] and target[2]:
                # A callee read from no named slot (an element of a temporary): any function of its
                # type named outside a store.
                out |= self.loose.get(target[2], set())
        elif kind == 't':
            out |= self.by_type.get(target[1], set())
        elif kind == 'n':
            named = self.by_name.get(target[1], set())
            if len(named) <= 8:
                out |= named
        out = frozenset(out)
        self._resolved[target] = out
        return out

    def holds(self, slot):
        """Whether anything is stored or copied into the slot (storage outside the sources always may)."""
        if slot.startswith('call:'):
            return self.holds('r:' + slot[len('call:'):].split(extract.CALL_SITE)[0])
        return slot.startswith('opaque:') or slot in self.stores_to or slot in self.flows

    def returns(self, fid, site):
        """The slots a call's result is copied from: those its callee returns, a parameter read as the
        call's argument there (so that a helper returning one of its arguments keeps them apart)."""
        out = []
        param = 'p:%s:' % fid
        for s in self.flows.get('r:' + fid, ()):
            out.append('%s:%s' % (site, s[len(param):]) if s.startswith(param) else s)
        return out

    def resolve_all(self, targets):
        out = set()
        for t in targets:
            out |= self.resolve(t)
        return out

    def script_set(self, noreturn):
        """The functions that can run script code and return, with for each the next step towards a root.
        A function that never returns is left out: a call that ends by throwing is followed by no use."""
        roots = {}
        for k, f in self.functions.items():
            if f['name'] in ROOTS:
                roots[k] = f['name']
        missing = set(ROOTS) - set(roots.values())
        reverse = collections.defaultdict(set)
        for k, callees in self.edges.items():
            for c in callees:
                reverse[c].add(k)
        step = {k: None for k in roots}
        queue = collections.deque(roots)
        while queue:
            k = queue.popleft()
            for caller in reverse.get(k, ()):
                if caller not in step and caller not in noreturn:
                    step[caller] = k
                    queue.append(caller)
        return step, missing

    def shown_steps(self, step):
        """For each function of the script set, the next step of the path to show: the shortest, where a
        call made only in a catch handler (reporting an error, say) counts as HANDLER_STEPS calls, so that
        the direct path (the event's own code) is shown when it is about as short."""
        reverse = collections.defaultdict(set)
        for k, callees in self.edges.items():
            if k in step:
                for c in callees:
                    if c in step:
                        reverse[c].add(k)
        cost = {k: 0 for k, nxt in step.items() if nxt is None}
        shown = {k: None for k in cost}
        heap = [(0, k) for k in sorted(cost)]
        while heap:
            d, k = heapq.heappop(heap)
            if d > cost[k]:
                continue
            for caller in sorted(reverse.get(k, ())):
                nd = d + (1 if k in self.direct.get(caller, ()) else HANDLER_STEPS)
                if nd < cost.get(caller, nd + 1):
                    cost[caller] = nd
                    shown[caller] = k
                    heapq.heappush(heap, (nd, caller))
        return shown

    def path(self, step, k):
        """The names from k to its root, following step."""
        names = []
        while k is not None:
            f = self.functions.get(k)
            names.append(f['name'] if f else k)
            k = step.get(k)
        return names


# The key in a program state of the first call that can run script code made on the way there (None
# on a way without one): a field of a parameter's struct not yet seen holds what it held on entry,
# since that call.
CALLED = '$called'


class Runner:
    """Runs a function's program over the states of its tracked locals.

    A state maps a var to its facts: (take line, take text, call) for a take, where call stays None
    until a call that can run script code follows the take; (('param', key), var, call) for what the
    function was handed: key a pointer parameter's index, or (index, field) for a field of a
    parameter's struct (index -1: of the object of a method; field '*': what an out-parameter points
    at). What the function does with what it was handed is its summary for its callers: what it holds
    across script code, what it reads, what it leaves set."""

    def __init__(self, graph, step, noreturn):
        self.graph = graph
        self.step = step
        self.noreturn = noreturn
        # Function -> {key: (call line, callee, use)}: what it uses after a call that can run script
        # code. Its callers' takes passed there are held so.
        self.holds = collections.defaultdict(dict)
        # Function -> {(index, field)}: the fields of its parameters' structs it reads, and the pointer
        # parameters it reads through (field '*').
        self.reads = collections.defaultdict(set)
        # Function -> {(index, field): (facts, kept, kind, record)}: the fields it leaves set to a take
        # or to a pointer parameter (kept: on some way it leaves the field as it was).
        self.sets = {}
        # Function -> {var: (kind, name, line, record)}: the fields that callees set, by the names shown.
        self.names = collections.defaultdict(dict)
        self.changed = set()
        self.root = ''

    def call_effect(self, targets):
        """(runs script: callee id or None, ends: True when the call never returns)."""
        ids = self.graph.resolve_all(targets)
        if len(targets) == 1 and targets[0][0] == 'd' and (
                targets[0][1] in self.noreturn or targets[0][1].endswith(NORETURN_EXTERNAL)):
            return None, True
        for i in sorted(ids):
            if i in self.step:
                return i, False
        return None, False

    def run_function(self, fn, report):
        self.fn = fn
        self.report = report
        self.frames = []
        self.returned = False
        self.exits = []
        end = self.run(fn['program'], {CALLED: frozenset([None])})
        self.summarise([end] + self.exits)
        return end is not None or self.returned

    def var_info(self, fn, var):
        return fn['vars'].get(var) or self.names[fn['key']].get(var) or ('ptr', var, 0, '')

    def facts(self, S, var):
        """The facts of var; for a field of a parameter's struct not yet seen, what it was handed."""
        got = S.get(var)
        if got is not None:
            return got
        parts = extract.field_parts(var)
        index = extract.base_index(parts[0]) if parts is not None else None
        if index is None:
            return ()
        return frozenset((('param', (index, parts[1])), var, call) for call in S.get(CALLED, (None,)))

    def changes(self, table, value):
        key = self.fn['key']
        if value not in table[key]:
            table[key].add(value)
            self.changed.add(key)

    def hold(self, index, where):
        held = self.holds[self.fn['key']]
        if index not in held:
            held[index] = where
            self.changed.add(self.fn['key'])

    def use(self, var, facts, line, mode, at=None):
        """var read at line (or by a callee called at line at: line says where), with its facts."""
        for fact in facts:
            origin = fact[0]
            if isinstance(origin, tuple):
                key = origin[1]
                if isinstance(key, tuple) or mode == 'member':
                    self.changes(self.reads, key if isinstance(key, tuple) else (key, '*'))
                if fact[2] is not None:
                    self.hold(key, (fact[2][0], fact[2][1], line))
            elif fact[2] is not None and self.report is not None and \
                    (mode in ('index', 'index-own') or not fact[1].startswith(extract.GLOBAL_TAKE)):
                self.report(self.fn, var, fact, line, mode, line if at is None else at)

    def where(self, callee, held):
        """Where a callee uses what it holds, for a report."""
        file = os.path.relpath(self.graph.functions[callee]['file'], self.root)
        return 'in %s:%s (after %s:%s %s)' % (file, held[2], file, held[0], held[1]) \
            if isinstance(held[2], int) else held[2]

    def across(self, var, facts, held, callee, line, name):
        """Facts handed to a callee that uses them after a call that can run script code."""
        inner = self.graph.functions[callee]['name']
        for fact in facts:
            if fact[2] is not None:
                continue
            if isinstance(fact[0], tuple):
                self.hold(fact[0][1], (line, name, 'in %s' % inner))
            elif self.report is not None:
                self.report(self.fn, var, (fact[0], fact[1], (line, name, callee)), self.where(callee, held),
                            'held', line)

    def passed(self, S, refs, callees, line, name):
        """What a call hands its callees: what they read of it, and what they hold across script code."""
        for callee in callees:
            held = self.holds.get(callee, {})
            read = self.reads.get(callee, ())
            if not held and not read:
                continue
            inner = self.graph.functions[callee]['name']
            by = '%s:%s, read by %s' % (os.path.relpath(self.fn['file'], self.root), line, inner)
            for index, ref in refs:
                if isinstance(ref, tuple) and ref[0] == 'out':
                    continue
                if isinstance(ref, tuple) and ref[0] == 'struct':
                    for key in set(held) | set(read):
                        if not isinstance(key, tuple) or key[0] != index or key[1] == '*':
                            continue
                        var = extract.field_vid(ref[1], key[1])
                        facts = self.facts(S, var)
                        if key in read:
                            self.use(var, facts, by, 'member', line)
                        if key in held:
                            self.across(var, facts, held[key], callee, line, name)
                    continue
                if isinstance(ref, tuple):
                    # A take made in place: (line, text, record).
                    var, facts = ref[1], [(ref[0], ref[1], None)]
                    if var not in self.fn['vars']:
                        self.names[self.fn['key']].setdefault(var, ('ptr', var, ref[0], ref[2]))
                else:
                    var, facts = ref, self.facts(S, ref)
                if (index, '*') in read:
                    self.use(var, facts, line, 'member')
                if index in held:
                    self.across(var, facts, held[index], callee, line, name)

    def carried(self, S, refs, facts, line, callee):
        """The facts a callee leaves in a field, as its caller sees them."""
        out = set()
        inner = self.graph.functions[callee]['name']
        for fact in facts:
            origin = fact[0]
            if isinstance(origin, tuple):
                # A pointer parameter stored: what the caller handed there.
                for index, ref in refs:
                    if index != origin[1] or (isinstance(ref, tuple) and ref[0] in ('struct', 'out')):
                        continue
                    out |= {(ref[0], ref[1], None)} if isinstance(ref, tuple) else set(self.facts(S, ref))
            else:
                text = fact[1] if ' (in ' in fact[1] else '%s (in %s)' % (fact[1], inner)
                out.add((line, text, None if fact[2] is None else (line, inner, callee)))
        return out

    def set_by(self, S, refs, callees, line):
        """The fields of the structs a call hands over, and the locals whose address it hands over, that
        its callees leave set."""
        got = {}
        for callee in callees:
            sets = self.sets.get(callee)
            if not sets:
                continue
            for index, ref in refs:
                if not (isinstance(ref, tuple) and ref[0] in ('struct', 'out')):
                    continue
                if ref[0] == 'struct' and self.fn['bases'].get(ref[1], ('', '->'))[1] == '->':
                    # A record reached through a pointer is its own: what it holds is read again at
                    # each use, not kept here.
                    continue
                for (i, field), (facts, kept, kind, record) in sets.items():
                    if i != index or (field == '*') != (ref[0] == 'out'):
                        continue
                    var = ref[1] if ref[0] == 'out' else extract.field_vid(ref[1], field)
                    entry = got.setdefault(var, [set(), kept, set()])
                    entry[0] |= self.carried(S, refs, facts, line, callee)
                    entry[1] = entry[1] or kept
                    entry[2].add(callee)
                    if ref[0] == 'struct' and var not in self.fn['vars']:
                        shown, sep = self.fn['bases'].get(ref[1], (ref[1], '.'))
                        self.names[self.fn['key']].setdefault(var, (kind, shown + sep + field, line, record))
        for var, (facts, kept, setters) in got.items():
            if kept or len(setters) < len(callees):
                facts |= set(self.facts(S, var))
            S[var] = frozenset(facts)

    def summarise(self, exits):
        """The fields the function leaves set for its caller."""
        fn = self.fn
        settable = fn.get('settable')
        if not settable:
            return
        out = {}
        for var, info in list(fn['vars'].items()) + list(self.names[fn['key']].items()):
            parts = extract.field_parts(var)
            if parts is None or parts[0] not in settable:
                continue
            key = (extract.base_index(parts[0]), parts[1])
            facts, kept = set(), False
            for S in exits:
                if S is None:
                    continue
                for f in self.facts(S, var):
                    if isinstance(f[0], tuple) and f[0][1] == key:
                        kept = True
                    elif not isinstance(f[0], tuple) or isinstance(f[0][1], int):
                        facts.add(f)
            if facts:
                out[key] = (frozenset(facts), kept, info[0], info[3])
        if out != self.sets.get(fn['key'], {}):
            self.sets[fn['key']] = out
            self.changed.add(fn['key'])

    @staticmethod
    def join(*states):
        live = [s for s in states if s is not None]
        if not live:
            return None
        out = dict(live[0])
        for s in live[1:]:
            for v, facts in s.items():
                out[v] = out.get(v, frozenset()) | facts
        return out

    def run(self, prog, S):
        for node in prog:
            op = node[0]
            if op == 'case':
                S = self.join(S, self.frames[-1]['entry']) if self.frames and self.frames[-1]['kind'] == 'switch' else S
                continue
            if S is None:
                continue
            if op == 'def':
                _, v, take, line = node
                if take is None:
                    S[v] = frozenset()
                elif take[0] == 'alias':
                    S[v] = frozenset(self.facts(S, take[1]))
                elif take[0] == 'param':
                    S[v] = frozenset([(take, v, None)])
                else:
                    S[v] = frozenset([(take[0], take[1], None)])
            elif op == 'use':
                self.use(node[1], self.facts(S, node[1]), node[2], node[3] if len(node) > 3 else None)
            elif op == 'kill':
                S.pop(node[1], None)
            elif op == 'reset':
                for v in [v for v in S if (extract.field_parts(v) or ('',))[0] == node[1]]:
                    del S[v]
            elif op == 'call':
                line, targets, name = node[1], node[2], node[3]
                callee, ends = self.call_effect(targets)
                if ends:
                    S = None
                    continue
                refs = node[4] if len(node) > 4 else ()
                callees = self.graph.resolve_all(targets) if refs else ()
                if refs:
                    self.passed(S, refs, callees, line, name)
                if callee is not None:
                    stamp = (line, name, callee)
                    for v, facts in list(S.items()):
                        if v == CALLED:
                            S[v] = frozenset(stamp if c is None else c for c in facts)
                        elif any(f[2] is None for f in facts):
                            S[v] = frozenset(f if f[2] is not None else (f[0], f[1], stamp) for f in facts)
                if refs:
                    self.set_by(S, refs, callees, line)
            elif op == 'alt':
                S = self.join(*[self.run(b, dict(S)) for b in node[1]])
            elif op == 'loop':
                S = self.loop(node, S)
            elif op == 'switch':
                S = self.run(node[1], S)
                if S is None:
                    continue
                self.frames.append({'kind': 'switch', 'entry': dict(S), 'breaks': []})
                end = self.run(node[2], None)
                frame = self.frames.pop()
                S = self.join(end, frame['entry'], *frame['breaks'])
            elif op == 'break':
                for frame in reversed(self.frames):
                    frame['breaks'].append(S)
                    break
                S = None
            elif op == 'cont':
                for frame in reversed(self.frames):
                    if frame['kind'] == 'loop':
                        frame['conts'].append(S)
                        break
                S = None
            elif op == 'ret':
                self.returned = True
                self.exits.append(dict(S))
                S = None
            elif op == 'throw':
                S = None
            elif op == 'try':
                after = self.run(node[1], dict(S))
                start = self.join(S, after)
                S = self.join(after, *[self.run(h, dict(start)) for h in node[2]])
        return S

    def loop(self, node, S):
        _, cond, body, inc, do_first = node
        entry, back, exits = S, None, []
        for _ in range(3):
            head = self.join(entry, back)
            if head is None:
                break
            head = dict(head)
            if not do_first:
                head = self.run(cond, head)
                exits.append(head)
                if head is None:
                    break
            self.frames.append({'kind': 'loop', 'breaks': [], 'conts': []})
            turn = self.run(body, dict(head))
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


def find_noreturn(graph):
    """Functions of the sources that never return (every path throws or calls one such)."""
    noreturn = set()
    runner = Runner(graph, {}, noreturn)
    candidates = set(graph.functions)
    while candidates:
        found = set()
        for k in candidates:
            if k in noreturn:
                continue
            if not runner.run_function(graph.functions[k], None):
                found.add(k)
        if not found:
            break
        noreturn |= found
        reverse = {c for c, callees in graph.edges.items() if callees & found}
        candidates = reverse - noreturn
    return noreturn


def analyse(units, root):
    graph = Graph(units)
    noreturn = find_noreturn(graph)
    step, missing = graph.script_set(noreturn)
    runner = Runner(graph, step, noreturn)
    runner.root = root
    shown = graph.shown_steps(step)
    reports = {}
    types = {}
    paths = {}
    uses = collections.defaultdict(list)
    # What each function holds, reads and sets of what it is handed, to a fixed point over the callers.
    todo = set(graph.functions)
    callers = collections.defaultdict(set)
    for k, callees in graph.edges.items():
        for c in callees:
            callers[c].add(k)
    for _ in range(12):
        runner.changed = set()
        for k in sorted(todo):
            runner.run_function(graph.functions[k], None)
        if not runner.changed:
            break
        todo = set().union(*(callers[c] for c in runner.changed))

    def report(fn, var, fact, use_line, mode, at):
        take_line, take_text, (call_line, callee_name, callee) = fact
        kind, name, _, record = runner.var_info(fn, var)
        key = '%s|%s|%s' % (fn['name'], name, callee_name)
        uses[key].append((fn, call_line, at, mode))
        if key in reports:
            return
        rel = os.path.relpath(fn['file'], root)
        types[key] = record
        paths[key] = graph.path(shown, callee)
        reports[key] = '%s\n    take %s:%s %s (%s) [%s]\n    call %s:%s %s: %s\n    use  %s%s' % (
            key, rel, take_line, name, take_text, record or kind, rel, call_line, callee_name,
            ' > '.join(paths[key][:16]), rel + ':' if isinstance(use_line, int) else '', use_line)

    for k in sorted(graph.functions):
        fn = graph.functions[k]
        if fn['file'].startswith(root):
            runner.run_function(fn, report)
    return graph, step, missing, reports, types, paths, uses


def family(path):
    """The family guessed from a report's path (the callee first, the root last): a dispose method; a
    conversion, when the callee converts a value itself; an event or callback, when no conversion lies on
    the path; else a deeper path."""
    if path[-1] in DISPOSE_ROOTS:
        return 'dispose'
    if path[0].startswith(CONVERSION_PREFIXES):
        return 'conversion'
    if not CONVERSION_ENTRIES.intersection(path):
        return 'walk'
    return 'deeper'


def write_allowlist(path, reports, paths, types, entries):
    """Rewrites the allowlist for the reports: its comment lines stay, and so do the "type:" entries still
    used and every reason written for a key still reported; an untriaged entry takes the family guessed
    now; a new report comes in untriaged; an entry with no report goes."""
    head = []
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            for line in f:
                if not line.startswith('#'):
                    break
                head.append(line.rstrip('\n'))
    used = {'type:' + types[k] for k in reports}
    generic = set(FAMILIES.values())
    lines = head + ['']
    lines += ['%s  %s' % (k, r) for k, r in entries.items() if k.startswith('type:') and k in used]
    lines += ['', '# By key.']
    for key in sorted(reports):
        if allowed(key, types[key], {k: r for k, r in entries.items() if k.startswith('type:')}):
            continue
        reason = entries.get(key)
        if reason is None or reason in generic:
            reason = FAMILIES[family(paths[key])]
        lines.append('%s  %s' % (key, reason))
    with open(path, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


def read_allowlist(path):
    entries = {}
    if not path or not os.path.exists(path):
        return entries
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.lstrip().startswith('#'):
                continue
            key, sep, reason = line.partition('  ')
            if not sep or not reason.strip():
                raise SystemExit('%s:%d: an entry is a key, two spaces and a one-line reason' % (path, n))
            entries[key.strip()] = reason.strip()
    return entries


def check_reason(reason, uses, path):
    """For a reason that says the take is found again by id or only compared: what does not hold, else
    None. The reason must name the re-find or the comparison in backquotes (code of the function, or a
    function on the report's path), and the function may not read through the take after the call (nor
    hand it to a callee that does) unless a named re-find or comparison lies between. What the callee
    that holds the take does with it is the callee's: the reason names how it finds the record again."""
    if not CHECKED.search(reason):
        return None
    named = NAMED.findall(reason)
    if not named:
        return 'it says the take is found again or only compared, but names no re-find or comparison ' \
               '(in backquotes)'
    fn = uses[0][0]
    with open(fn['file'], encoding='utf-8', errors='replace') as f:
        body = list(enumerate(f.read().split('\n')[fn['line'] - 1:fn.get('end', fn['line'])], fn['line']))
    steps = set(path) | {n.rsplit('::', 1)[-1] for n in path}
    places = []
    for n in named:
        hits = [line for line, text in body if n in text]
        if not hits and n.split('(')[0] not in steps:
            return 'it names `%s`, which is neither in the function nor on the call\'s path' % n
        places.extend(hits)
    for _, call_line, at, mode in uses:
        if mode != 'member' or not isinstance(at, int):
            continue
        after = [line for line in places if line > call_line]
        if not after or at <= min(after):
            return 'line %d reads through the take after the call at line %d%s' % (
                at, call_line, ', before the re-find or comparison named' if after else '')
    return None


def allowed(key, record, entries):
    """An entry matches its key exactly; an entry "type:T" matches every take of a T record."""
    return key in entries or ('type:' + record) in entries


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', help='a build folder with compile_commands.json')
    ap.add_argument('--root', help='the source tree (default: the worktree of this tool)')
    ap.add_argument('--allowlist')
    ap.add_argument('--source', help='one file to analyse alone (the fixture)')
    ap.add_argument('--expect', help='with --source: the keys reported and not allowed, one a line')
    ap.add_argument('-j', type=int, default=os.cpu_count() or 2)
    ap.add_argument('--all', action='store_true', help='print allowed reports too')
    ap.add_argument('--update', action='store_true',
                    help='rewrite the allowlist to the reports: reasons written for reports still made are '
                         'kept, new reports come in as not yet triaged with the family guessed from their path, '
                         'entries with no report go')
    opts = ap.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    tree = os.path.abspath(opts.root or os.path.join(here, '..', '..'))
    started = time.time()
    if opts.source:
        source = os.path.abspath(opts.source)
        root = os.path.dirname(source) + os.sep
        jobs = [(source, ['-x', 'c++', '-std=c++20', '-resource-dir', RESOURCE_DIR], root)]
    else:
        root = os.path.join(tree, 'src') + os.sep
        with open(os.path.join(opts.build, 'compile_commands.json'), encoding='utf-8') as f:
            db = json.load(f)
        jobs = []
        for e in db:
            path = e['file']
            if path.startswith(root) or ('/Unity/' in path and '/CMakeFiles/hc_' in path):
                jobs.append((path, clang_args(e), root))
        # The largest units first, so the pool ends together.
        jobs.sort(key=lambda j: -os.path.getsize(j[0]) if not j[0].endswith('.cxx') else -10**9)
    with ProcessPoolExecutor(max_workers=max(1, min(opts.j, len(jobs)))) as pool:
        units = list(pool.map(parse_unit, jobs, chunksize=1))
    failed = [(u['path'], u['errors'][:3]) for u in units if u['errors']]
    for path, errors in failed:
        print('hazards: %s does not parse: %s' % (path, '; '.join(errors)))
    graph, step, missing, reports, types, paths, uses = analyse(units, root)
    for name in sorted(missing if not opts.source else ()):
        print('hazards: the root %s is not defined in the sources (roots.py is out of date)' % name)
    status = 1 if failed or (missing and not opts.source) else 0

    entries = read_allowlist(opts.allowlist)
    failed_reasons = {key: check_reason(entries[key], uses[key], paths[key])
                      for key in reports if key in entries}
    if opts.source:
        expected = set()
        if opts.expect:
            with open(opts.expect, encoding='utf-8') as f:
                expected = {line.strip() for line in f if line.strip() and not line.startswith('#')}
        for key in sorted(reports):
            print(reports[key])
            if failed_reasons.get(key):
                print('hazards: the reason allowing %s does not hold: %s' % (key, failed_reasons[key]))
        reported = {key for key in reports
                    if not allowed(key, types[key], entries) or failed_reasons.get(key)}
        for key in sorted(reported - expected):
            print('hazards: unexpected report %s' % key)
            status = 1
        for key in sorted(expected - reported):
            print('hazards: missing report %s' % key)
            status = 1
        for key in sorted(set(entries) - set(reports)):
            print('hazards: allowlist entry with no report (remove it): %s' % key)
            status = 1
    else:
        if opts.update and opts.allowlist and not failed:
            write_allowlist(opts.allowlist, reports, paths, types, entries)
            entries = read_allowlist(opts.allowlist)
            failed_reasons = {key: check_reason(entries[key], uses[key], paths[key])
                              for key in reports if key in entries}
        shown = 0
        for key in sorted(reports):
            failed_reason = failed_reasons.get(key)
            ok = allowed(key, types[key], entries) and failed_reason is None
            if ok and not opts.all:
                continue
            print(reports[key])
            if failed_reason is not None:
                print('hazards: the reason allowing %s does not hold: %s' % (key, failed_reason))
            if not ok:
                shown += 1
        used_types = {'type:' + t for t in types.values()}
        for key in sorted(set(entries) - set(reports) - used_types):
            print('hazards: allowlist entry with no report (remove it): %s' % key)
            status = 1
        if shown:
            status = 1
        print('hazards: %d functions, %d can run script code, %d reports, %d allowed, %d not allowed' % (
            len(graph.functions), len(step), len(reports), len(reports) - shown, shown))
    print('hazards: %.1f s' % (time.time() - started))
    return status


if __name__ == '__main__':
    sys.exit(main())
