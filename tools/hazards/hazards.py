#!/usr/bin/python3
"""Hazards held across script code.

Script code may run from inside an engine call (a valueOf or toString, a getter or setter, an event, a
callback, a dispose method) and may destroy, grow, shrink or reorder anything. This analysis reports
every function that takes a value from a table, a pool, a container, an array's items, a buffer's block,
a map entry or an iterator (a pointer, a reference, an iterator, a count read from one) or a lock, then
calls a function that can run script code, then uses what it took.

    hazards.py --build build/test [--allowlist tools/hazards/allowlist.txt] [-j N]
    hazards.py --source tools/hazards/fixture/seeded.cpp --expect tools/hazards/fixture/expected.txt

The first form parses the units of compile_commands.json whose files lie under src/ (the unity units
too, cursors attributed to their real files); it exits 1 on a report whose key is not in the
allowlist and on an allowlist entry that no report matches. The second parses one file and exits 1
unless its report keys are exactly those expected.

A report: the key (function|name|callee, stable across line moves), the take (file:line, what), the call
(file:line, the callee and its path to a root of roots.py: the shortest, where a call made only in a
catch handler counts as several, so that an event's own code shows before its error report) and the use
(file:line). With --update the allowlist is rewritten to the reports (see write_allowlist).

What counts as a call that can run script code: one that reaches a root and can return (a function that
always ends by throwing is no such call). A function pointer read from a field or a variable reaches
what is stored there (an assignment, an initialiser table at the field's place, an argument landing in
it); one a call hands back reaches what was kept under the key that call names (a field by its member
pointer, an enumerator beside the pointer where it was stored), else what the callee returns (its
parameters read as that call's arguments), else, for storage outside the sources, every function of its
type. A call whose line (or the comment line above it) holds "hazards: no-script" is not counted: it
marks a call made in a mode in which its callee runs none; put it in the function that knows the mode,
at that call, not at the callers of that function. Nor is a conversion to a number (which runs script
code only for an object) of a value the function has tested not to be one: in the branch of a test of
its kind, after an if that leaves when it is one, or in a switch's cases of other kinds.

What counts as a take: a place outside the function's own storage (a local, a fixed array or member of
it, what a method hands out of its own object, such as a compiled function's frame slot, what a helper
hands back of its argument's own storage, are its own); an
array, object or text an argument of the caller's argument array holds is held by it, though not an
array's items, which script code can move (a pointer into them is a take, also as either branch of a
condition handed to a callee); a count is a
container's size, count or length (a member, a method without arguments, a function of a table or of a
container handed to it), not any integer.
"""

import argparse
import collections
import glob
import heapq
import json
import os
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


class Runner:
    """Runs a function's program over the states of its tracked locals."""

    def __init__(self, graph, step, noreturn):
        self.graph = graph
        self.step = step
        self.noreturn = noreturn
        # Function -> {parameter index: (call line, callee, use line)}: the pointer parameters it
        # uses after a call that can run script code. Its callers' takes passed there are held so.
        self.holds = collections.defaultdict(dict)
        self.changed = set()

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
        end = self.run(fn['program'], {})
        return end is not None or self.returned

    def hold(self, index, where):
        held = self.holds[self.fn['key']]
        if index not in held:
            held[index] = where
            self.changed.add(self.fn['key'])

    def passed(self, S, refs, targets, line, name):
        """Takes handed to a callee that holds that parameter across script code."""
        for callee in self.graph.resolve_all(targets):
            held = self.holds.get(callee)
            if not held:
                continue
            for index, ref in refs:
                where = held.get(index)
                if where is None:
                    continue
                if isinstance(ref, tuple):
                    facts = [(ref[0], ref[1], None)]
                    var = ref[1]
                else:
                    facts = S.get(ref, ())
                    var = ref
                inner = self.graph.functions[callee]['name']
                for fact in facts:
                    if fact[2] is not None:
                        continue
                    if isinstance(fact[0], tuple):
                        self.hold(fact[0][1], (line, name, 'in %s' % inner))
                    elif self.report is not None:
                        use = 'in %s:%s (after %s:%s %s)' % (
                            os.path.relpath(self.graph.functions[callee]['file'], self.root), where[2],
                            os.path.relpath(self.graph.functions[callee]['file'], self.root), where[0], where[1]) \
                            if isinstance(where[2], int) else where[2]
                        self.report(self.fn, var, (fact[0], fact[1], (line, name, callee)), use)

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
                    S[v] = S.get(take[1], frozenset())
                elif take[0] == 'param':
                    S[v] = frozenset([(take, v, None)])
                else:
                    S[v] = frozenset([(take[0], take[1], None)])
            elif op == 'use':
                _, v, line = node
                for fact in S.get(v, ()):
                    if fact[2] is None:
                        continue
                    if isinstance(fact[0], tuple):
                        self.hold(fact[0][1], (fact[2][0], fact[2][1], line))
                    elif self.report is not None:
                        self.report(self.fn, v, fact, line)
            elif op == 'kill':
                S.pop(node[1], None)
            elif op == 'call':
                line, targets, name = node[1], node[2], node[3]
                callee, ends = self.call_effect(targets)
                if ends:
                    S = None
                    continue
                if len(node) > 4 and node[4]:
                    self.passed(S, node[4], targets, line, name)
                if callee is not None:
                    for v, facts in list(S.items()):
                        if any(f[2] is None for f in facts):
                            S[v] = frozenset(f if f[2] is not None else (f[0], f[1], (line, name, callee))
                                             for f in facts)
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
    # What each function holds of its parameters, to a fixed point over the callers.
    todo = set(graph.functions)
    callers = collections.defaultdict(set)
    for k, callees in graph.edges.items():
        for c in callees:
            callers[c].add(k)
    for _ in range(6):
        runner.changed = set()
        for k in sorted(todo):
            runner.run_function(graph.functions[k], None)
        if not runner.changed:
            break
        todo = set().union(*(callers[c] for c in runner.changed))

    def report(fn, var, fact, use_line):
        take_line, take_text, (call_line, callee_name, callee) = fact
        kind, name, _, record = fn['vars'].get(var, ('ptr', var, 0, ''))
        key = '%s|%s|%s' % (fn['name'], name, callee_name)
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
    return graph, step, missing, reports, types, paths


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


def allowed(key, record, entries):
    """An entry matches its key exactly; an entry "type:T" matches every take of a T record."""
    return key in entries or ('type:' + record) in entries


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--build', help='a build folder with compile_commands.json')
    ap.add_argument('--root', help='the source tree (default: the worktree of this tool)')
    ap.add_argument('--allowlist')
    ap.add_argument('--source', help='one file to analyse alone (the fixture)')
    ap.add_argument('--expect', help='with --source: the keys that must be reported, one a line')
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
    graph, step, missing, reports, types, paths = analyse(units, root)
    for name in sorted(missing if not opts.source else ()):
        print('hazards: the root %s is not defined in the sources (roots.py is out of date)' % name)
    status = 1 if failed or (missing and not opts.source) else 0

    if opts.source:
        expected = set()
        if opts.expect:
            with open(opts.expect, encoding='utf-8') as f:
                expected = {line.strip() for line in f if line.strip() and not line.startswith('#')}
        for key in sorted(reports):
            print(reports[key])
        for key in sorted(set(reports) - expected):
            print('hazards: unexpected report %s' % key)
            status = 1
        for key in sorted(expected - set(reports)):
            print('hazards: missing report %s' % key)
            status = 1
    else:
        entries = read_allowlist(opts.allowlist)
        if opts.update and opts.allowlist and not failed:
            write_allowlist(opts.allowlist, reports, paths, types, entries)
            entries = read_allowlist(opts.allowlist)
        shown = 0
        for key in sorted(reports):
            if allowed(key, types[key], entries) and not opts.all:
                continue
            print(reports[key])
            if not allowed(key, types[key], entries):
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
