// The scope checker: undefined names, unused imports and variables, redefinitions, with
// pyflakes' codes. One walk of the module in source order; function bodies, lambdas,
// postponed annotations and string annotations are queued and walked after the module
// body, so that a function may read a module name bound below it.
#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lint/compat_internal.h"
#include "lint/name_ids.h"
#include "parser/parse.h"
#include "support/data.h"
#include "tree/visitor.h"

namespace tw::lint {
namespace {

using namespace tw::tree;
using text::Position;

// Names that are always defined: the builtins and the module attributes.
constexpr std::string_view BUILTIN_NAMES = R"(# builtins
ArithmeticError
AssertionError
AttributeError
BaseException
BaseExceptionGroup
BlockingIOError
BrokenPipeError
BufferError
BytesWarning
ChildProcessError
ConnectionAbortedError
ConnectionError
ConnectionRefusedError
ConnectionResetError
DeprecationWarning
EOFError
Ellipsis
EncodingWarning
EnvironmentError
Exception
ExceptionGroup
False
FileExistsError
FileNotFoundError
FloatingPointError
FutureWarning
GeneratorExit
IOError
ImportError
ImportWarning
IndentationError
IndexError
InterruptedError
IsADirectoryError
KeyError
KeyboardInterrupt
LookupError
MemoryError
ModuleNotFoundError
NameError
None
NotADirectoryError
NotImplemented
NotImplementedError
OSError
OverflowError
PendingDeprecationWarning
PermissionError
ProcessLookupError
RecursionError
ReferenceError
ResourceWarning
RuntimeError
RuntimeWarning
StopAsyncIteration
StopIteration
SyntaxError
SyntaxWarning
SystemError
SystemExit
TabError
TimeoutError
True
TypeError
UnboundLocalError
UnicodeDecodeError
UnicodeEncodeError
UnicodeError
UnicodeTranslateError
UnicodeWarning
UserWarning
ValueError
Warning
ZeroDivisionError
__build_class__
__debug__
__doc__
__import__
__loader__
__name__
__package__
__spec__
abs
aiter
all
anext
any
ascii
bin
bool
breakpoint
bytearray
bytes
callable
chr
classmethod
compile
complex
copyright
credits
delattr
dict
dir
divmod
enumerate
eval
exec
exit
filter
float
format
frozenset
getattr
globals
hasattr
hash
help
hex
id
input
int
isinstance
issubclass
iter
len
license
list
locals
map
max
memoryview
min
next
object
oct
open
ord
pow
print
property
quit
range
repr
reversed
round
set
setattr
slice
sorted
staticmethod
str
sum
super
tuple
type
vars
zip
# module attributes
__file__
__builtins__
__annotations__
__path__
__cached__
__dict__
WindowsError
)";

const FastSet<std::string_view>& builtins() {
  static const FastSet<std::string_view> set = [] {
    FastSet<std::string_view> s;
    std::size_t i = 0;
    while (i < BUILTIN_NAMES.size()) {
      std::size_t j = BUILTIN_NAMES.find('\n', i);
      if (j == std::string_view::npos) j = BUILTIN_NAMES.size();
      std::string_view line = BUILTIN_NAMES.substr(i, j - i);
      if (!line.empty() && line[0] != '#') s.insert(line);
      i = j + 1;
    }
    return s;
  }();
  return set;
}

bool is_builtin(std::string_view name) { return builtins().contains(name); }

// A lone underscore, a run of underscores, or "_" + ASCII word characters ending in a
// letter or digit.
bool is_dummy(std::string_view name) {
  if (name.empty() || name[0] != '_') return false;
  if (name.find_first_not_of('_') == std::string_view::npos) return true;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return name.back() != '_';
}

enum class ScopeKind : std::uint8_t { Module, Class, Function, Comprehension, TypeParams };

enum class Kind : std::uint8_t {
  Import, FutureImport, Function, Class, Assignment, Annotation, Parameter, LoopVar, Handler,
  GlobalDecl, Unpacked,
};

struct Binding {
  std::string_view name;
  NameId id = 0;              // the name's id
  std::string_view text;      // message text of an import (its dotted name, " as " alias)
  std::string_view dotted;    // an import's full dotted name ("m.x" for from-imports)
  Position at;
  std::uint32_t scope = 0;
  Kind kind = Kind::Assignment;
  bool used = false;
  bool type_checking = false;
  bool from_import = false;  // made by an ImportFrom
  bool aliased = false;      // has an "as" alias
  bool alias_is_name = false;  // import x as x, from m import x as x
  int branch = -1;
  const FunctionDef* def = nullptr;  // for functions: the decorators
  std::size_t statement_line = 0;    // for imports: the first line of the import statement
};

// The scopes' tables are keyed by name ids and live in one pool per file (released at
// once at its end).
struct Scope {
  Scope(ScopeKind k, std::pmr::memory_resource* pool)
      : kind(k), names(pool), bindings(pool), globals(pool), nonlocals(pool), deleted_globals(pool), locals(pool),
        imports(pool) {}

  ScopeKind kind = ScopeKind::Module;
  IdMap names;                     // name -> current binding
  std::pmr::vector<int> bindings;  // creation order
  IdMap globals;
  IdMap nonlocals;
  IdMap deleted_globals;  // functions: declared globals deleted and not bound again
  IdMap locals;           // functions: names assigned anywhere in the body
  const void* locals_of = nullptr;   // the function or lambda whose body `locals` still awaits
  bool locals_of_lambda = false;
  IdMap imports;  // import bindings made per name
  int star_imports = 0;
  bool calls_locals = false;
};

// One arm of an if, try or match.
struct BranchNode {
  const void* node = nullptr;
  int arm = 0;
  int parent = -1;
};

// Where the names of a parsed string annotation are reported: inside the string,
// counted from its opening quote.
struct StringFrame {
  Position base;
  std::string_view text;  // the parsed (stripped) text
};

enum class WorkKind : std::uint8_t { Function, Lambda, TypeExpr, StringAnnotation };

struct Work {
  WorkKind kind;
  const void* node;
  std::uint32_t stack_at;  // the scope stack at scheduling: stacks_[stack_at, stack_at + stack_size)
  std::uint32_t stack_size;
  int branch;
  bool type_checking;
  const StringFrame* frame;
};

struct Export {
  std::string name;
  Position at;
};

// Every name a function assigns in its own body.
struct Locals : Visitor {
  NameIds& ids;
  IdMap& out;
  Locals(NameIds& i, IdMap& o) : ids(i), out(o) {}
  void add(std::string_view name) { out.insert(ids.id(name)); }
  void visit_stmt(const Stmt& s) override {
    switch (s.kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef:
        add(s.as<FunctionDef>().name.as_str());
        return;
      case StmtKind::ClassDef:
        add(s.as<ClassDef>().name.as_str());
        return;
      case StmtKind::Import:
      case StmtKind::ImportFrom: {
        const auto& names = s.kind == StmtKind::Import ? s.as<Import>().names : s.as<ImportFrom>().names;
        for (const Alias* a : names) {
          std::string_view n = a->asname ? a->asname->as_str() : a->name.as_str();
          if (n != "*") add(n.substr(0, n.find('.')));
        }
        return;
      }
      default:
        walk_stmt(*this, s);
    }
  }
  void visit_expr(const Expr& e) override {
    if (auto* n = e.dyn<Name>()) {
      if (n->ctx != ExprContext::Load) add(n->id.as_str());
      return;
    }
    if (e.is<Lambda>()) return;
    walk_expr(*this, e);
  }
  void visit_excepthandler(const ExceptHandler& h) override {
    if (h.name) add(h.name->as_str());
    walk_excepthandler(*this, h);
  }
  void visit_pattern(const Pattern& p) override {
    if (std::string_view n = pattern_capture(p); !n.empty()) add(n);
    walk_pattern(*this, p);
  }
  void visit_arguments(const Arguments& a) override { detail::visit_exprs(*this, a.defaults); }
};

// Names declared global in the module's functions and classes, with their statement
// (a `global` statement of the module's own code binds nothing).
struct Scan : Visitor {
  std::vector<std::pair<std::string_view, const Stmt*>> globals;
  int depth = 0;
  void visit_stmt(const Stmt& s) override {
    if (auto* g = s.dyn<Global>(); g && depth > 0)
      for (const SmallStr& n : g->names) globals.emplace_back(n.as_str(), &s);
    bool nested = s.is<FunctionDef>() || s.is<ClassDef>();
    depth += nested;
    walk_stmt(*this, s);
    depth -= nested;
  }
};

// Every name read in a loop's test and body (nested function bodies left out: they
// run at another time).
struct LoopReads : Visitor {
  std::vector<std::string_view> names;
  void visit_stmt(const Stmt& s) override {
    if (s.is<FunctionDef>() || s.is<ClassDef>()) return;
    walk_stmt(*this, s);
  }
  void visit_expr(const Expr& e) override {
    if (auto* n = e.dyn<Name>(); n && n->ctx == ExprContext::Load) names.push_back(n->id.as_str());
    if (e.is<Lambda>()) return;
    walk_expr(*this, e);
  }
};

bool names_name_error(const Expr* e) {
  if (!e) return false;
  if (auto* n = e->dyn<Name>()) return n->id == "NameError";
  if (auto* a = e->dyn<Attribute>()) return a->attr == "NameError";
  if (auto* t = e->dyn<Tuple>()) {
    for (const Expr* x : t->elts)
      if (names_name_error(x)) return true;
  }
  return false;
}

bool has_starred(const Array<Expr*>& elts) {
  for (const Expr* e : elts)
    if (e->is<Starred>()) return true;
  return false;
}

bool is_overload(const FunctionDef* def) {
  if (!def) return false;
  for (const Expr* d : def->decorator_list) {
    if (auto* n = d->dyn<Name>(); n && n->id == "overload") return true;
    if (auto* a = d->dyn<Attribute>(); a && a->attr == "overload") return true;
  }
  return false;
}

bool decorated_by_own_attribute(const FunctionDef* def) {
  if (!def) return false;
  for (const Expr* d : def->decorator_list) {
    auto* a = d->dyn<Attribute>();
    if (!a) continue;
    if (auto* n = a->value->dyn<Name>(); n && n->id == def->name) return true;
  }
  return false;
}

std::string_view first_component(std::string_view dotted) { return dotted.substr(0, dotted.find('.')); }

class ScopeChecker : public Visitor {
 public:
  ScopeChecker(const CompatInput& input, Findings& out) : in_(input), out_(out) {}

  void run() {
    push_scope(ScopeKind::Module);
    // Only a module with a `global` statement (every one leaves a directive in the
    // symbol tables) is searched for them.
    Scan scan;
    if (in_.tables.has_directives()) scan.visit_module(in_.module);
    for (const auto& [name, stmt] : scan.globals) {
      NameId id = ids_.id(name);
      if (scopes_[0].names.contains(id)) continue;
      Binding b;
      b.name = name;
      b.id = id;
      b.kind = Kind::GlobalDecl;
      b.used = true;
      b.at = start_of(in_.source, stmt->loc);
      put(0, std::move(b));
    }
    for (const Stmt* s : in_.module.body) {
      if (auto* f = s->dyn<ImportFrom>(); f && f->module && f->module->as_str() == "__future__")
        for (const Alias* a : f->names)
          if (a->name == "annotations") future_annotations_ = true;
    }
    statements(in_.module.body);
    while (!queue_.empty()) {
      Work w = std::move(queue_.front());
      queue_.pop_front();
      run_work(w);
    }
    for (std::uint32_t done : finished_) {
      check_unused_imports(done);
      unused_locals(done);
    }
    module_end();
  }

 private:
  // ---- scopes and bindings ------------------------------------------------------------

  std::uint32_t current() const { return stack_.back(); }
  Scope& scope() { return scopes_[current()]; }

  void push_scope(ScopeKind kind) {
    scopes_.emplace_back(kind, &pool_);
    stack_.push_back(static_cast<std::uint32_t>(scopes_.size() - 1));
  }

  Position pos(const Loc& loc) const {
    if (!frame_) return start_of(in_.source, loc);
    // Inside a string annotation: the column counts from the string's opening quote.
    std::size_t line_start = 0;
    for (std::uint32_t l = 1; l < loc.line; ++l) {
      std::size_t nl = frame_->text.find('\n', line_start);
      if (nl == std::string_view::npos) break;
      line_start = nl + 1;
    }
    std::string_view before = frame_->text.substr(line_start, std::min<std::size_t>(loc.col, frame_->text.size() - line_start));
    std::size_t chars = text::char_count(before);
    if (loc.line <= 1) return Position{frame_->base.line, frame_->base.column + chars};
    return Position{frame_->base.line + loc.line - 1, chars + 1};
  }

  void report(std::string_view code, Position at, std::string message, std::size_t alt = 0) {
    add_finding(out_, code, at, std::move(message), alt);
  }

  static std::string quoted(std::string_view pattern, std::string_view a) {
    std::string s(pattern);
    s.replace(s.find("{}"), 2, a);
    return s;
  }
  static std::string quoted(std::string_view pattern, std::string_view a, std::size_t n) {
    std::string s = quoted(pattern, a);
    s.replace(s.find("{}"), 2, std::to_string(n));
    return s;
  }

  int put(std::uint32_t scope_index, Binding b) {
    b.scope = scope_index;
    int index = static_cast<int>(bindings_.size());
    NameId id = b.id;
    bindings_.push_back(std::move(b));
    Scope& s = scopes_[scope_index];
    s.bindings.push_back(index);
    s.names.set(id, index);
    if (bindings_.back().kind == Kind::Import) s.imports.add(id);
    return index;
  }

  bool is_submodule_import(const Binding& b) const {
    return b.kind == Kind::Import && !b.from_import && !b.aliased && b.dotted.find('.') != std::string_view::npos;
  }

  // Two imports of one name where the newer binds the first component of a dotted name.
  bool submodule_pair(const Binding& old_b, const Binding& new_b) const {
    if (old_b.kind != Kind::Import || new_b.kind != Kind::Import) return false;
    if (old_b.dotted == new_b.dotted) return false;
    if (old_b.dotted.find('.') == std::string_view::npos && new_b.dotted.find('.') == std::string_view::npos)
      return false;
    if (first_component(old_b.dotted) != first_component(new_b.dotted)) return false;
    return new_b.name == first_component(new_b.dotted);
  }

  // Different arms of the innermost branching statement the two share.
  bool exclusive(int a, int b) const {
    for (int y = b; y >= 0; y = branches_[static_cast<std::size_t>(y)].parent) {
      for (int x = a; x >= 0; x = branches_[static_cast<std::size_t>(x)].parent) {
        if (branches_[static_cast<std::size_t>(x)].node == branches_[static_cast<std::size_t>(y)].node)
          return branches_[static_cast<std::size_t>(x)].arm != branches_[static_cast<std::size_t>(y)].arm;
      }
    }
    return false;
  }

  void mark_used(int index) {
    Binding& b = bindings_[static_cast<std::size_t>(index)];
    b.used = true;
    if (b.kind != Kind::Import) return;
    if (scopes_[b.scope].imports.find(b.id) < 2) return;
    bool sub = is_submodule_import(b);
    for (int other : scopes_[b.scope].bindings) {
      Binding& o = bindings_[static_cast<std::size_t>(other)];
      if (other == index || o.kind != Kind::Import || o.id != b.id) continue;
      // A second import of the same dotted name is a plain repeat: it shares no use.
      if (o.dotted == b.dotted) continue;
      if (sub || is_submodule_import(o)) o.used = true;
    }
  }

  void record_redefinition(int old_index, const Binding& b, int new_index_hint) {
    (void)new_index_hint;
    const Binding& old_b = bindings_[static_cast<std::size_t>(old_index)];
    if (old_b.used) return;
    bool kinds = old_b.kind == Kind::Import || old_b.kind == Kind::Function || old_b.kind == Kind::Class ||
                 (old_b.kind == Kind::Assignment && (b.kind == Kind::Function || b.kind == Kind::Class));
    if (!kinds || is_dummy(b.name)) return;
    if (old_b.type_checking && !b.type_checking) return;
    if (b.kind == Kind::Annotation || b.kind == Kind::Handler || b.kind == Kind::GlobalDecl) return;
    if (old_b.kind == Kind::Function && is_overload(old_b.def)) return;
    if (b.kind == Kind::Function && decorated_by_own_attribute(b.def)) return;
    pending_.push_back({-1, old_index, b.at});
  }

  void shadowed_by_loop(const Binding& import, const Binding& b) {
    report("F402", b.at,
           quoted("Import `{}` from line {} shadowed by loop variable.", b.name, import.at.line));
  }

  int add_binding(Binding b) {
    b.branch = branch_;
    b.type_checking = type_checking_;
    std::uint32_t target = current();
    Scope& here = scope();
    bool declared = false;
    if (here.globals.contains(b.id)) {
      target = 0;
      declared = true;
      here.deleted_globals.erase(b.id);
    } else if (here.nonlocals.contains(b.id)) {
      declared = true;
      for (std::size_t i = stack_.size() - 1; i-- > 0;) {
        const Scope& s = scopes_[stack_[i]];
        if (s.kind == ScopeKind::Function && s.names.contains(b.id)) {
          target = stack_[i];
          break;
        }
      }
    }
    if (declared) b.used = true;
    Scope& ts = scopes_[target];
    int replaced = -1;
    std::size_t redefinition_slot = pending_.size();
    if (int found = ts.names.find(b.id); found >= 0) {
      replaced = found;
      const Binding& old_b = bindings_[static_cast<std::size_t>(replaced)];
      // An annotation binds no value, so it never replaces a binding; not even the one a
      // function's global declaration makes, which defines the name for the whole module.
      if (b.kind == Kind::Annotation) {
        return -1;
      } else if (old_b.kind == Kind::GlobalDecl) {
      } else if (submodule_pair(old_b, b) || exclusive(old_b.branch, b.branch)) {
      } else if (old_b.kind == Kind::Import && b.kind == Kind::LoopVar) {
        shadowed_by_loop(old_b, b);
      } else {
        record_redefinition(replaced, b, 0);
      }
    } else if (scopes_[current()].kind == ScopeKind::Function) {
      if (int outer = find_binding(b.id, 1); outer >= 0) {
        const Binding& imp = bindings_[static_cast<std::size_t>(outer)];
        if (imp.kind == Kind::Import) {
          if (b.kind == Kind::LoopVar) {
            shadowed_by_loop(imp, b);
          } else if (b.kind != Kind::Annotation && b.kind != Kind::Handler && !is_dummy(b.name) &&
                     !imp.type_checking && !submodule_pair(imp, b)) {
            pending_.push_back({-1, outer, b.at});
          }
        }
      }
    }
    // A rebound name may be read through the earlier binding (in a loop, or as a global);
    // a handler's name is unbound when the handler ends, so only its own body can read it.
    // A function's global declaration counts as used only so that it is never reported:
    // an import that replaces it has to be read on its own to count as used.
    if (replaced >= 0 && !b.used && b.kind != Kind::Handler &&
        !(b.kind == Kind::Import && bindings_[static_cast<std::size_t>(replaced)].kind == Kind::GlobalDecl))
      b.used = bindings_[static_cast<std::size_t>(replaced)].used;
    int index = put(target, std::move(b));
    for (std::size_t i = redefinition_slot; i < pending_.size(); ++i) pending_[i].redefining = index;
    return index;
  }

  // The innermost binding of `name` visible from the current scope; `skip` innermost
  // scopes are left out. Class scopes are seen only from their own body and from
  // comprehensions and type-parameter scopes directly inside it.
  int find_binding(NameId name, std::size_t skip = 0) const {
    return search(name, skip, [](int) { return true; });
  }

  // The binding a read of `name` gets its value from. A bare annotation gives none: it
  // counts as used and the search goes on outwards, except inside an annotation that is
  // evaluated later (a postponed or string annotation), where the declared name is meant.
  int find_read(NameId name) {
    return search(name, 0, [&](int b) {
      if (postponed_ || bindings_[static_cast<std::size_t>(b)].kind != Kind::Annotation) return true;
      bindings_[static_cast<std::size_t>(b)].used = true;
      return false;
    });
  }

  // The innermost binding of `name` that `accept` takes, as find_binding describes.
  template <class Accept>
  int search(NameId name, std::size_t skip, Accept&& accept) const {
    bool class_visible = true;
    for (std::size_t i = stack_.size() - skip; i-- > 0;) {
      const Scope& s = scopes_[stack_[i]];
      bool innermost = i + 1 == stack_.size();
      if (s.kind == ScopeKind::Class && !innermost && !class_visible) continue;
      class_visible = s.kind == ScopeKind::Comprehension || s.kind == ScopeKind::TypeParams;
      if (int b = s.names.find(name); b >= 0 && accept(b)) return b;
    }
    return -1;
  }

  bool inside_class() const {
    for (std::uint32_t i : stack_)
      if (scopes_[i].kind == ScopeKind::Class) return true;
    return false;
  }

  // The names a function assigns anywhere in its body, gathered on the first load
  // that asks (a function whose loads all resolve inside it, or to builtins, is never
  // walked for them).
  const IdMap& assigned_names(Scope& s) {
    if (s.locals_of) {
      Locals locals(ids_, s.locals);
      if (s.locals_of_lambda) {
        locals.visit_expr(*static_cast<const Lambda*>(s.locals_of)->body);
      } else {
        for (const Stmt* st : static_cast<const FunctionDef*>(s.locals_of)->body) locals.visit_stmt(*st);
      }
      s.locals_of = nullptr;
    }
    return s.locals;
  }

  // A read of `name` at `loc` (its position is worked out only for a finding).
  void handle_load(std::string_view name, const Loc& loc) { handle_load(ids_.id(name), name, loc); }
  void handle_load(NameId id, std::string_view name, const Loc& loc) {
    if (name == "locals") scope().calls_locals = true;
    Scope& here = scope();
    if (here.kind == ScopeKind::Function && !here.names.contains(id) && !here.globals.contains(id) &&
        !here.nonlocals.contains(id) && (find_binding(id, 1) >= 0 || builtin(id)) &&
        assigned_names(here).contains(id)) {
      report("F823", pos(loc), quoted("Local variable `{}` referenced before assignment.", name));
      return;
    }
    if (int b = find_read(id); b >= 0) {
      mark_used(b);
      return;
    }
    if (builtin(id)) return;
    if (here.kind == ScopeKind::Class && (name == "__module__" || name == "__qualname__")) return;
    if (name == "__class__" && inside_class()) return;
    for (std::uint32_t i : stack_) {
      if (scopes_[i].star_imports > 0) {
        report("F405", pos(loc), quoted("`{}` may be undefined, or defined from star imports.", name));
        return;
      }
    }
    if (!name_error_.empty() && name_error_.back()) return;
    report("F821", pos(loc), quoted("Undefined name `{}`.", name));
  }

  Binding plain(std::string_view name, Kind kind, Position at) {
    Binding b;
    b.name = name;
    b.id = ids_.id(name);
    b.kind = kind;
    b.at = at;
    return b;
  }

  // ---- statements ---------------------------------------------------------------------

  void statements(const Array<Stmt*>& body) {
    for (const Stmt* s : body) statement(*s);
  }

  // After a loop's body: a name the loop reads (its test, its body) and its body binds
  // is read again by the next round, so the body's binding of it is used.
  void loop_reads(const Expr* test, const Array<Stmt*>& body, std::size_t first) {
    if (bindings_.size() == first) return;
    LoopReads reads;
    if (test) reads.visit_expr(*test);
    for (const Stmt* st : body) reads.visit_stmt(*st);
    for (std::string_view name : reads.names) {
      int b = scope().names.find(ids_.id(name));
      if (b >= 0 && static_cast<std::size_t>(b) >= first) mark_used(b);
    }
  }

  // Runs `body` as arm `arm` of the branching statement `node`.
  template <class F>
  void in_arm(const void* node, int arm, F&& body) {
    int saved = branch_;
    branches_.push_back(BranchNode{node, arm, saved});
    branch_ = static_cast<int>(branches_.size() - 1);
    body();
    branch_ = saved;
  }

  void schedule(WorkKind kind, const void* node) {
    auto at = static_cast<std::uint32_t>(stacks_.size());
    stacks_.insert(stacks_.end(), stack_.begin(), stack_.end());
    queue_.push_back(Work{kind, node, at, static_cast<std::uint32_t>(stack_.size()), branch_, type_checking_, frame_});
  }

  void annotation(const Expr* e) {
    if (!e) return;
    if (future_annotations_) {
      schedule(WorkKind::TypeExpr, e);
    } else {
      type_expression(*e);
    }
  }

  void arguments_outside(const Arguments& a, bool annotations) {
    for (const Expr* d : a.defaults) expression(*d);
    for (const Expr* d : a.kw_defaults)
      if (d) expression(*d);
    if (!annotations) return;
    for (const Arg* x : a.posonlyargs) annotation(x->annotation);
    for (const Arg* x : a.args) annotation(x->annotation);
    if (a.vararg) annotation(a.vararg->annotation);
    for (const Arg* x : a.kwonlyargs) annotation(x->annotation);
    if (a.kwarg) annotation(a.kwarg->annotation);
  }

  bool enter_type_scope(const Array<TypeParam*>& params) {
    if (params.empty()) return false;
    push_scope(ScopeKind::TypeParams);
    for (const TypeParam* t : params) {
      add_binding(plain(t->name.as_str(), Kind::Assignment, pos(t->loc)));
      if (t->bound) schedule(WorkKind::TypeExpr, t->bound);
      if (t->default_value) schedule(WorkKind::TypeExpr, t->default_value);
    }
    return true;
  }

  void function_def(const FunctionDef& f) {
    for (const Expr* d : f.decorator_list) expression(*d);
    bool typed = enter_type_scope(f.type_params);
    arguments_outside(*f.args, true);
    annotation(f.returns);
    schedule(WorkKind::Function, &f);
    if (typed) stack_.pop_back();
    Binding b = plain(f.name.as_str(), Kind::Function, in_.source.definition_name(f.loc.line, f.loc.col, f.name.as_str()));
    b.def = &f;
    add_binding(std::move(b));
  }

  void class_def(const ClassDef& c) {
    for (const Expr* d : c.decorator_list) expression(*d);
    bool typed = enter_type_scope(c.type_params);
    for (const Expr* e : c.bases) expression(*e);
    for (const Keyword* k : c.keywords) expression(*k->value);
    push_scope(ScopeKind::Class);
    statements(c.body);
    stack_.pop_back();
    if (typed) stack_.pop_back();
    add_binding(plain(c.name.as_str(), Kind::Class, in_.source.definition_name(c.loc.line, c.loc.col, c.name.as_str())));
  }

  void import_names(const Stmt& s) {
    const ImportFrom* from = s.dyn<ImportFrom>();
    const auto& names = from ? from->names : s.as<Import>().names;
    std::string module;
    if (from) {
      module.assign(static_cast<std::size_t>(from->level), '.');
      if (from->module) module += from->module->as_str();
    }
    bool future = from && module == "__future__";
    for (const Alias* a : names) {
      std::string_view name = a->name.as_str();
      if (name == "*") {
        scope().star_imports += 1;
        report("F403", start_of(in_.source, s.loc),
               quoted("`from {} import *` used; unable to detect undefined names.", module));
        if (scope().kind != ScopeKind::Module)
          report("F406", start_of(in_.source, s.loc), quoted("`from {} import *` only allowed at module level.", module));
        continue;
      }
      Binding b;
      b.kind = future ? Kind::FutureImport : Kind::Import;
      b.from_import = from != nullptr;
      b.statement_line = s.loc.line;
      b.aliased = a->asname.has_value();
      b.alias_is_name = b.aliased && a->asname->as_str() == name;
      std::string& dotted = owned_.emplace_back();
      if (from) {
        dotted = module;
        if (!module.empty() && module.back() != '.') dotted += '.';
        dotted += name;
      } else {
        dotted = name;
      }
      b.dotted = dotted;
      b.text = dotted;
      if (dotted.starts_with("typing")) typing_imports_ = true;
      if (b.aliased) {
        b.name = a->asname->as_str();
        std::string& shown = owned_.emplace_back(dotted);
        shown += " as ";
        shown += b.name;
        b.text = shown;
        b.at = position_of(in_.source, a->loc.end_line, static_cast<std::uint32_t>(a->loc.end_col - b.name.size()));
      } else {
        b.name = from ? name : first_component(name);
        b.at = start_of(in_.source, a->loc);
      }
      b.id = ids_.id(b.name);
      add_binding(std::move(b));
    }
  }

  // Binds the names of an assignment target.
  void bind_target(const Expr& target, Kind kind) {
    switch (target.kind) {
      case ExprKind::Name: {
        const auto& n = target.as<Name>();
        add_binding(plain(n.id.as_str(), kind, pos(n.loc)));
        return;
      }
      case ExprKind::Starred:
        bind_target(*target.as<Starred>().value, kind);
        return;
      case ExprKind::Tuple:
      case ExprKind::List: {
        const auto& elts = target.is<Tuple>() ? target.as<Tuple>().elts : target.as<List>().elts;
        Kind inner = kind == Kind::Assignment ? Kind::Unpacked : kind;
        for (const Expr* e : elts) bind_target(*e, inner);
        return;
      }
      default:
        expression(target);  // attributes and subscripts are reads
    }
  }

  void assign_target(const Expr& target, const Expr& value) {
    const Array<Expr*>* tl = target.is<Tuple>() ? &target.as<Tuple>().elts
                             : target.is<List>() ? &target.as<List>().elts : nullptr;
    const Array<Expr*>* vl = value.is<Tuple>() ? &value.as<Tuple>().elts
                             : value.is<List>() ? &value.as<List>().elts : nullptr;
    if (tl && vl && tl->size() == vl->size() && !has_starred(*tl) && !has_starred(*vl)) {
      for (std::uint32_t i = 0; i < tl->size(); ++i) assign_target(*(*tl)[i], *(*vl)[i]);
      return;
    }
    bind_target(target, Kind::Assignment);
  }

  void collect_exports(const Stmt& s) {
    if (stack_.size() != 1) return;
    auto strings = [&](const Expr* e, auto&& self) -> void {
      if (!e) return;
      if (auto* b = e->dyn<BinOp>(); b && b->op == Operator::Add) {
        self(b->left, self);
        self(b->right, self);
        return;
      }
      const Array<Expr*>* elts = e->is<List>() ? &e->as<List>().elts : e->is<Tuple>() ? &e->as<Tuple>().elts : nullptr;
      if (!elts) return;
      for (const Expr* x : *elts) {
        auto* c = x->dyn<ConstantExpr>();
        if (c && c->value.is(ConstantKind::Str))
          exports_.push_back(Export{constant_utf8(c->value.as_str()), start_of(in_.source, c->loc)});
      }
    };
    auto is_all = [](const Expr* e) {
      auto* n = e ? e->dyn<Name>() : nullptr;
      return n && n->id == "__all__";
    };
    if (auto* a = s.dyn<Assign>()) {
      for (const Expr* t : a->targets)
        if (is_all(t)) strings(a->value, strings);
    } else if (auto* a = s.dyn<AugAssign>()) {
      if (is_all(a->target)) strings(a->value, strings);
    } else if (auto* a = s.dyn<AnnAssign>()) {
      if (is_all(a->target)) strings(a->value, strings);
    } else if (auto* x = s.dyn<ExprStmt>()) {
      auto* call = x->value->dyn<Call>();
      auto* attr = call ? call->func->dyn<Attribute>() : nullptr;
      if (!attr || !is_all(attr->value) || call->args.empty() || branch_ >= 0) return;
      if (attr->attr == "append") {
        auto* c = call->args[0]->dyn<ConstantExpr>();
        if (c && c->value.is(ConstantKind::Str))
          exports_.push_back(Export{constant_utf8(c->value.as_str()), start_of(in_.source, c->loc)});
      } else if (attr->attr == "extend") {
        strings(call->args[0], strings);
      }
    }
  }

  void delete_target(const Expr& t) {
    auto* n = t.dyn<Name>();
    if (!n) {
      if (t.is<Tuple>() || t.is<List>()) {
        for (const Expr* e : t.is<Tuple>() ? t.as<Tuple>().elts : t.as<List>().elts) delete_target(*e);
        return;
      }
      expression(t);
      return;
    }
    std::string_view name = n->id.as_str();
    NameId id = ids_.id(name);
    if (scope().kind == ScopeKind::Function && scope().globals.contains(id)) {
      // A function deleting a global it declares: when it runs, relative to the module's
      // other functions, is unknown, so the module keeps its binding; deleting it twice
      // without binding it again in between is an error of this function.
      if (!scope().deleted_globals.insert(id))
        report("F821", pos(n->loc), quoted("Undefined name `{}`.", name));
      return;
    }
    Scope& s = scope().globals.contains(id) ? scopes_[0] : scope();
    // Deleting a name reads its binding (an unbound name would raise): as after an
    // exception handler's `del e`, the binding counts as used.
    if (int b = s.names.find(id); b >= 0) mark_used(b);
    if (s.names.erase(id)) return;
    if (find_binding(id) < 0 && !builtin(id)) report("F821", pos(n->loc), quoted("Undefined name `{}`.", name));
  }

  void handler(const ExceptHandler& h) {
    if (h.type) expression(*h.type);
    if (!h.name) {
      statements(h.body);
      return;
    }
    std::string_view name = h.name->as_str();
    Scope& s = scope();
    std::uint32_t here = current();
    int before = s.names.find(ids_.id(name));
    int mine = add_binding(plain(name, Kind::Handler, identifier_position(in_.source, h.loc, name)));
    statements(h.body);
    if (mine < 0) return;
    const Binding& b = bindings_[static_cast<std::size_t>(mine)];
    if (!b.used) report("F841", b.at, quoted("Local variable `{}` is assigned to but never used.", name));
    Scope& after = scopes_[b.scope];
    if (after.names.find(b.id) == mine) {
      if (before >= 0 && b.scope == here)
        after.names.set(b.id, before);
      else
        after.names.erase(b.id);
    }
  }

  void statement(const Stmt& s) {
    switch (s.kind) {
      case StmtKind::FunctionDef:
      case StmtKind::AsyncFunctionDef:
        function_def(s.as<FunctionDef>());
        return;
      case StmtKind::ClassDef:
        class_def(s.as<ClassDef>());
        return;
      case StmtKind::Return:
        if (auto* v = s.as<Return>().value) expression(*v);
        return;
      case StmtKind::Delete:
        for (const Expr* t : s.as<Delete>().targets) delete_target(*t);
        return;
      case StmtKind::Assign: {
        const auto& a = s.as<Assign>();
        expression(*a.value);
        for (const Expr* t : a.targets) assign_target(*t, *a.value);
        collect_exports(s);
        return;
      }
      case StmtKind::TypeAlias: {
        const auto& a = s.as<TypeAlias>();
        bind_target(*a.name, Kind::Assignment);
        bool typed = enter_type_scope(a.type_params);
        schedule(WorkKind::TypeExpr, a.value);
        if (typed) stack_.pop_back();
        return;
      }
      case StmtKind::AugAssign: {
        const auto& a = s.as<AugAssign>();
        if (auto* n = a.target->dyn<Name>()) handle_load(n->id.as_str(), n->loc);
        expression(*a.value);
        if (a.target->is<Name>())
          bind_target(*a.target, Kind::Assignment);
        else
          expression(*a.target);
        collect_exports(s);
        return;
      }
      case StmtKind::AnnAssign: {
        const auto& a = s.as<AnnAssign>();
        annotation(a.annotation);
        // The value of an explicit type alias is a type expression itself.
        if (a.value && typing_helper(*a.annotation) == "TypeAlias")
          annotation(a.value);
        else if (a.value)
          expression(*a.value);
        if (a.target->is<Name>())
          bind_target(*a.target, a.value ? Kind::Assignment : Kind::Annotation);
        else
          expression(*a.target);
        collect_exports(s);
        return;
      }
      case StmtKind::For:
      case StmtKind::AsyncFor: {
        const auto& f = s.as<For>();
        expression(*f.iter);
        std::size_t first = bindings_.size();
        bind_target(*f.target, Kind::LoopVar);
        statements(f.body);
        loop_reads(nullptr, f.body, first);
        statements(f.orelse);
        return;
      }
      case StmtKind::While: {
        const auto& w = s.as<While>();
        expression(*w.test);
        std::size_t first = bindings_.size();
        statements(w.body);
        loop_reads(w.test, w.body, first);
        statements(w.orelse);
        return;
      }
      case StmtKind::If: {
        const auto& i = s.as<If>();
        expression(*i.test);
        bool tc = false;
        if (auto* n = i.test->dyn<Name>()) tc = n->id == "TYPE_CHECKING";
        if (auto* a = i.test->dyn<Attribute>()) tc = a->attr == "TYPE_CHECKING";
        in_arm(&s, 0, [&] {
          bool saved = type_checking_;
          type_checking_ = type_checking_ || tc;
          statements(i.body);
          type_checking_ = saved;
        });
        in_arm(&s, 1, [&] { statements(i.orelse); });
        return;
      }
      case StmtKind::With:
      case StmtKind::AsyncWith: {
        const auto& w = s.as<With>();
        for (const WithItem* item : w.items) {
          expression(*item->context_expr);
          if (item->optional_vars) bind_target(*item->optional_vars, Kind::Assignment);
        }
        statements(w.body);
        return;
      }
      case StmtKind::Match: {
        const auto& m = s.as<Match>();
        expression(*m.subject);
        int arm = 0;
        for (const MatchCase* c : m.cases) {
          in_arm(&s, arm++, [&] {
            visit_pattern(*c->pattern);
            if (c->guard) expression(*c->guard);
            statements(c->body);
          });
        }
        return;
      }
      case StmtKind::Raise: {
        const auto& r = s.as<Raise>();
        if (r.exc) expression(*r.exc);
        if (r.cause) expression(*r.cause);
        return;
      }
      case StmtKind::Try:
      case StmtKind::TryStar: {
        const auto& t = s.as<Try>();
        bool catches = false;
        for (const ExceptHandler* h : t.handlers) catches = catches || names_name_error(h->type);
        in_arm(&s, 0, [&] {
          name_error_.push_back(catches);
          statements(t.body);
          name_error_.pop_back();
        });
        int arm = 1;
        for (const ExceptHandler* h : t.handlers) in_arm(&s, arm++, [&] { handler(*h); });
        in_arm(&s, 0, [&] { statements(t.orelse); });
        // The finally block runs after whichever arm ran: what it binds replaces the
        // binding of any arm, not a redefinition of one of them.
        in_arm(&s, arm, [&] { statements(t.finalbody); });
        return;
      }
      case StmtKind::Assert: {
        const auto& a = s.as<Assert>();
        expression(*a.test);
        if (a.msg) expression(*a.msg);
        return;
      }
      case StmtKind::Import:
      case StmtKind::ImportFrom:
        import_names(s);
        return;
      case StmtKind::Global:
        for (const SmallStr& n : s.as<Global>().names) scope().globals.insert(ids_.id(n.as_str()));
        return;
      case StmtKind::Nonlocal:
        // The enclosing variable is shared with this function: it counts as used there.
        for (const SmallStr& n : s.as<Nonlocal>().names) {
          NameId id = ids_.id(n.as_str());
          scope().nonlocals.insert(id);
          if (int b = find_binding(id, 1); b >= 0) mark_used(b);
        }
        return;
      case StmtKind::Expr:
        expression(*s.as<ExprStmt>().value);
        collect_exports(s);
        return;
      case StmtKind::Pass:
      case StmtKind::Break:
      case StmtKind::Continue:
        return;
    }
  }

  // ---- expressions --------------------------------------------------------------------

  void expression(const Expr& e) { visit_expr(e); }

  void comprehension(const Array<Comprehension*>& generators, auto&& rest) {
    push_scope(ScopeKind::Comprehension);
    for (const Comprehension* c : generators) {
      expression(*c->iter);
      bind_target(*c->target, Kind::Assignment);
      for (const Expr* x : c->ifs) expression(*x);
    }
    rest();
    stack_.pop_back();
  }

  // The typing helper ("Literal", "cast", ...) that `e` names: a name imported from
  // typing or typing_extensions, or an attribute of such a module imported under a
  // name; empty when it names none.
  std::string_view typing_helper(const Expr& e) {
    if (!typing_imports_) return {};
    auto typing_module = [](std::string_view m) { return m == "typing" || m == "typing_extensions"; };
    if (auto* n = e.dyn<Name>()) {
      int b = find_binding(ids_.id(n->id.as_str()));
      if (b < 0) return {};
      const Binding& x = bindings_[static_cast<std::size_t>(b)];
      if (x.kind != Kind::Import) return {};
      std::string_view d = x.dotted;
      std::size_t dot = d.rfind('.');
      if (dot == std::string_view::npos || !typing_module(d.substr(0, dot))) return {};
      return d.substr(dot + 1);
    }
    if (auto* a = e.dyn<Attribute>()) {
      auto* n = a->value->dyn<Name>();
      if (!n) return {};
      int b = find_binding(ids_.id(n->id.as_str()));
      if (b < 0) return {};
      const Binding& x = bindings_[static_cast<std::size_t>(b)];
      if (x.kind != Kind::Import || !typing_module(x.dotted)) return {};
      return a->attr.as_str();
    }
    return {};
  }

  static bool typing_call(std::string_view helper) {
    return helper == "cast" || helper == "TypeVar" || helper == "TypedDict" || helper == "NamedTuple";
  }

  // The (name, type) pairs of a functional NamedTuple: a list or tuple of pairs.
  static bool field_pairs(const Expr& e) {
    const Array<Expr*>* elts = e.is<List>() ? &e.as<List>().elts : e.is<Tuple>() ? &e.as<Tuple>().elts : nullptr;
    if (!elts) return false;
    for (const Expr* x : *elts) {
      const Array<Expr*>* pair = x->is<List>() ? &x->as<List>().elts : x->is<Tuple>() ? &x->as<Tuple>().elts : nullptr;
      if (!pair || pair->size() != 2) return false;
    }
    return true;
  }

  // A call; the typing helpers take types in some arguments: cast its first, TypeVar
  // its constraints and bound, the functional TypedDict and NamedTuple their fields'
  // types (the values of the dictionary, the second of each pair, the keywords).
  void call(const Call& c) {
    expression(*c.func);
    std::string_view helper = typing_helper(*c.func);
    bool cast = helper == "cast";
    bool type_var = helper == "TypeVar";
    bool typed_dict = helper == "TypedDict";
    bool named_tuple = helper == "NamedTuple";
    for (std::uint32_t i = 0; i < c.args.size(); ++i) {
      const Expr& a = *c.args[i];
      if ((cast && i == 0) || (type_var && i > 0)) {
        type_expression(a);
      } else if (typed_dict && i == 1 && a.is<Dict>()) {
        const auto& d = a.as<Dict>();
        for (const Expr* k : d.keys)
          if (k) expression(*k);
        for (const Expr* v : d.values) type_expression(*v);
      } else if (named_tuple && i == 1 && field_pairs(a)) {
        for (const Expr* x : a.is<List>() ? a.as<List>().elts : a.as<Tuple>().elts) {
          const auto& pair = x->is<List>() ? x->as<List>().elts : x->as<Tuple>().elts;
          expression(*pair[0]);
          type_expression(*pair[1]);
        }
      } else {
        expression(a);
      }
    }
    for (const Keyword* k : c.keywords) {
      if ((type_var && k->arg && k->arg->as_str() == "bound") || typed_dict || named_tuple)
        type_expression(*k->value);
      else
        expression(*k->value);
    }
  }

 public:
  void visit_expr(const Expr& e) override {
    switch (e.kind) {
      case ExprKind::Name: {
        const auto& n = e.as<Name>();
        if (n.ctx == ExprContext::Load)
          handle_load(n.id.as_str(), n.loc);
        else
          add_binding(plain(n.id.as_str(), Kind::Assignment, pos(n.loc)));
        return;
      }
      case ExprKind::NamedExpr: {
        const auto& n = e.as<NamedExpr>();
        expression(*n.value);
        // The target belongs to the nearest scope that is no comprehension.
        std::vector<std::uint32_t> saved;
        while (scope().kind == ScopeKind::Comprehension && stack_.size() > 1) {
          saved.push_back(current());
          stack_.pop_back();
        }
        bind_target(*n.target, Kind::Assignment);
        while (!saved.empty()) {
          stack_.push_back(saved.back());
          saved.pop_back();
        }
        return;
      }
      case ExprKind::Lambda: {
        const auto& l = e.as<Lambda>();
        arguments_outside(*l.args, false);
        schedule(WorkKind::Lambda, &l);
        return;
      }
      case ExprKind::ListComp:
      case ExprKind::SetComp:
      case ExprKind::GeneratorExp: {
        const auto& c = e.as<SeqComp>();
        comprehension(c.generators, [&] { expression(*c.elt); });
        return;
      }
      case ExprKind::DictComp: {
        const auto& c = e.as<DictComp>();
        comprehension(c.generators, [&] {
          expression(*c.key);
          expression(*c.value);
        });
        return;
      }
      case ExprKind::Call:
        call(e.as<Call>());
        return;
      case ExprKind::Subscript:
        // A typing form such as Optional['Queue[str]'] holds types wherever it stands.
        if (e.as<Subscript>().ctx == ExprContext::Load && !typing_helper(*e.as<Subscript>().value).empty()) {
          type_expression(e);
          return;
        }
        walk_expr(*this, e);
        return;
      default:
        walk_expr(*this, e);
    }
  }

  void visit_pattern(const Pattern& p) override {
    auto bind = [&](std::string_view name) {
      add_binding(plain(name, Kind::Assignment, identifier_position(in_.source, p.loc, name)));
    };
    walk_pattern(*this, p);
    if (std::string_view n = pattern_capture(p); !n.empty()) bind(n);
  }

 private:
  // ---- type expressions ---------------------------------------------------------------

  void type_expression(const Expr& e) {
    if (auto* c = e.dyn<ConstantExpr>()) {
      if (c->value.is(ConstantKind::Str)) string_annotation(*c);
      return;
    }
    if (auto* s = e.dyn<Subscript>()) {
      std::string_view helper = typing_helper(*s->value);
      if (helper == "Literal") {
        // Its contents are values, not types: a string there is no forward reference,
        // but a name (an enumeration member's class) is read as in any expression.
        expression(*s->value);
        expression(*s->slice);
        return;
      }
      if (helper == "Annotated" && s->slice->is<Tuple>()) {
        expression(*s->value);
        const auto& elts = s->slice->as<Tuple>().elts;
        for (std::uint32_t i = 0; i < elts.size(); ++i) {
          if (i == 0)
            type_expression(*elts[i]);
          else
            expression(*elts[i]);
        }
        return;
      }
    }
    if (auto* n = e.dyn<Name>()) {
      if (n->ctx == ExprContext::Load) handle_load(n->id.as_str(), n->loc);
      return;
    }
    if (auto* c = e.dyn<Call>(); c && typing_call(typing_helper(*c->func))) {
      call(*c);
      return;
    }
    // Comprehensions, lambdas and assignment expressions bind names of their own: they
    // are walked as the expressions they are.
    switch (e.kind) {
      case ExprKind::ListComp:
      case ExprKind::SetComp:
      case ExprKind::GeneratorExp:
      case ExprKind::DictComp:
      case ExprKind::Lambda:
      case ExprKind::NamedExpr:
        expression(e);
        return;
      default:
        break;
    }
    struct Children : Visitor {
      std::vector<const Expr*> out;
      void visit_expr(const Expr& x) override { out.push_back(&x); }
    } children;
    walk_expr(children, e);
    for (const Expr* x : children.out) type_expression(*x);
  }

  void string_annotation(const ConstantExpr& c) {
    std::string& raw = owned_.emplace_back(constant_utf8(c.value.as_str()));
    std::string_view stripped = text::python_strip(raw);
    if (stripped.empty()) return;
    auto parsed = parser::parse(stripped, in_.grammar);
    if (!parsed) return;
    const Module& m = **parsed;
    if (m.body.size() != 1 || !m.body[0]->is<ExprStmt>()) return;
    frames_.push_back(StringFrame{pos(c.loc), stripped});
    modules_.push_back(std::move(*parsed));
    const StringFrame* saved = frame_;
    frame_ = &frames_.back();
    schedule(WorkKind::StringAnnotation, m.body[0]->as<ExprStmt>().value);
    frame_ = saved;
  }

  // ---- deferred work ------------------------------------------------------------------

  void run_work(const Work& w) {
    stack_.assign(stacks_.begin() + w.stack_at, stacks_.begin() + w.stack_at + w.stack_size);
    branch_ = w.branch;
    type_checking_ = w.type_checking;
    frame_ = w.frame;
    name_error_.clear();
    switch (w.kind) {
      case WorkKind::TypeExpr:
      case WorkKind::StringAnnotation:
        postponed_ = true;
        type_expression(*static_cast<const Expr*>(w.node));
        postponed_ = false;
        return;
      case WorkKind::Function:
      case WorkKind::Lambda:
        break;
    }
    push_scope(ScopeKind::Function);
    const Arguments* args;
    if (w.kind == WorkKind::Function) {
      const auto& f = *static_cast<const FunctionDef*>(w.node);
      args = f.args;
    } else {
      args = static_cast<const Lambda*>(w.node)->args;
    }
    scope().locals_of = w.node;
    scope().locals_of_lambda = w.kind == WorkKind::Lambda;
    auto param = [&](const Arg* a) {
      if (a) add_binding(plain(a->arg.as_str(), Kind::Parameter, pos(a->loc)));
    };
    for (const Arg* a : args->posonlyargs) param(a);
    for (const Arg* a : args->args) param(a);
    param(args->vararg);
    for (const Arg* a : args->kwonlyargs) param(a);
    param(args->kwarg);
    if (w.kind == WorkKind::Function)
      statements(static_cast<const FunctionDef*>(w.node)->body);
    else
      expression(*static_cast<const Lambda*>(w.node)->body);
    // Reported once every queued body has run: a nested function, walked later, may
    // still read this function's names.
    finished_.push_back(current());
  }

  void unused_locals(std::uint32_t index) {
    const Scope& s = scopes_[index];
    if (s.calls_locals) return;
    for (int i : s.bindings) {
      const Binding& b = bindings_[static_cast<std::size_t>(i)];
      if (b.used || (b.kind != Kind::Assignment && b.kind != Kind::Annotation)) continue;  // never reported
      if (s.names.find(b.id) != i) continue;
      if (s.globals.contains(b.id) || is_dummy(b.name)) continue;
      if (b.name == "__tracebackhide__" || b.name == "__traceback_info__" ||
          b.name == "__traceback_supplement__" || b.name == "__debuggerskip__")
        continue;
      if (b.kind == Kind::Assignment)
        report("F841", b.at, quoted("Local variable `{}` is assigned to but never used.", b.name));
      else if (b.kind == Kind::Annotation)
        report("F842", b.at, quoted("Local variable `{}` is annotated but never used.", b.name));
    }
  }

  void check_unused_imports(std::uint32_t index) {
    const Scope& s = scopes_[index];
    if (s.imports.empty()) return;  // only import bindings are reported here
    FastSet<std::string_view> roots;
    for (int i : s.bindings) {
      const Binding& b = bindings_[static_cast<std::size_t>(i)];
      if (b.kind == Kind::Import && b.used && b.aliased && !b.from_import) roots.insert(first_component(b.dotted));
    }
    std::vector<int> candidates;
    for (int i : s.bindings) {
      const Binding& b = bindings_[static_cast<std::size_t>(i)];
      if (b.kind != Kind::Import) continue;
      if (s.names.find(b.id) == i) candidates.push_back(i);
    }
    for (int i : s.bindings) {
      const Binding& b = bindings_[static_cast<std::size_t>(i)];
      if (b.kind != Kind::Import) continue;
      if (is_submodule_import(b) && s.names.find(b.id) != i && !repeated_later(s, i)) candidates.push_back(i);
    }
    for (int i : candidates) {
      const Binding& b = bindings_[static_cast<std::size_t>(i)];
      if (b.kind != Kind::Import || b.used || b.alias_is_name) continue;
      if (is_submodule_import(b) && roots.contains(first_component(b.dotted))) continue;
      std::string_view shown = b.text;
      while (!shown.empty() && shown[0] == '.') shown.remove_prefix(1);
      // A suppression comment on the statement's first line covers the names of the
      // lines it continues on, as for an import written on one line.
      report("F401", b.at, quoted("`{}` imported but unused.", shown),
             b.statement_line != b.at.line ? b.statement_line : 0);
    }
  }

  // A later import of the same dotted name in the scope: the repeat is the redefinition
  // (F811) that reports this one.
  bool repeated_later(const Scope& s, int index) const {
    const Binding& b = bindings_[static_cast<std::size_t>(index)];
    for (int j : s.bindings) {
      const Binding& o = bindings_[static_cast<std::size_t>(j)];
      if (j > index && o.kind == Kind::Import && !o.from_import && o.dotted == b.dotted) return true;
    }
    return false;
  }

  bool exported_submodule(std::string_view name) const {
    namespace fs = std::filesystem;
    if (!package_init()) return false;
    std::string_view path = in_.path;
    std::size_t slash = path.find_last_of('/');
    fs::path dir(std::string(slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash)));
    std::error_code ec;
    std::string n(name);
    return fs::is_regular_file(dir / (n + ".py"), ec) || fs::is_directory(dir / n, ec);
  }

  void module_end() {
    stack_.assign(1, 0);
    frame_ = nullptr;
    for (const Pending& p : pending_) {
      const Binding& old_b = bindings_[static_cast<std::size_t>(p.redefined)];
      if (old_b.used) continue;
      report("F811", p.at, quoted("Redefinition of unused `{}` from line {}.", old_b.name, old_b.at.line),
             old_b.at.line);
    }
    Scope& m = scopes_[0];
    for (const Export& e : exports_) {
      // Found without adding the export's text: it is not among the file's names
      // otherwise.
      NameId id = ids_.find(e.name);
      if (int b = id == UINT32_MAX ? -1 : m.names.find(id); b >= 0) {
        mark_used(b);
        continue;
      }
      if (is_builtin(e.name)) continue;
      if (m.star_imports > 0) {
        report("F405", e.at, quoted("`{}` may be undefined, or defined from star imports.", e.name));
        continue;
      }
      if (exported_submodule(e.name)) continue;
      report("F822", e.at, quoted("Undefined name `{}` in `__all__`.", e.name));
    }
    check_unused_imports(0);
  }

  struct Pending {
    int redefining;
    int redefined;
    Position at;
  };

  // Is the name a builtin? Asked once per name.
  bool builtin(NameId id) {
    if (id >= builtin_.size()) builtin_.resize(ids_.size(), -1);
    if (builtin_[id] < 0) {
      std::string_view name = ids_.text(id);
      // Only a package's __init__.py runs with a __path__.
      builtin_[id] = is_builtin(name) && (name != "__path__" || package_init()) ? 1 : 0;
    }
    return builtin_[id] != 0;
  }

  bool package_init() const {
    std::string_view path = in_.path;
    std::size_t slash = path.find_last_of('/');
    return (slash == std::string_view::npos ? path : path.substr(slash + 1)) == "__init__.py";
  }

  const CompatInput& in_;
  Findings& out_;
  NameIds ids_;
  std::vector<std::int8_t> builtin_;  // per name id: -1 not asked yet, 0 no, 1 yes
  std::pmr::monotonic_buffer_resource pool_;  // before scopes_: outlives them
  std::vector<Scope> scopes_;
  std::vector<std::uint32_t> stack_;
  std::vector<Binding> bindings_;
  std::vector<BranchNode> branches_;
  std::vector<bool> name_error_;
  std::deque<Work> queue_;
  std::vector<std::uint32_t> stacks_;  // the scope stacks of the queued work, one after another
  std::vector<Pending> pending_;
  std::vector<std::uint32_t> finished_;  // function scopes whose bodies have run
  std::vector<Export> exports_;
  std::deque<std::string> owned_;           // texts that bindings and parsed strings view
  std::deque<StringFrame> frames_;
  std::vector<parser::ModulePtr> modules_;  // parsed string annotations
  const StringFrame* frame_ = nullptr;
  int branch_ = -1;
  bool type_checking_ = false;
  bool future_annotations_ = false;
  bool typing_imports_ = false;  // some import's dotted name starts with "typing"
  bool postponed_ = false;  // walking an annotation evaluated later than its statement
};

}  // namespace

void scope_checks(const CompatInput& input, Findings& out) { ScopeChecker(input, out).run(); }

}  // namespace tw::lint
