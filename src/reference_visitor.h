// The collector of the lifetimes that the parameters borrow through: it
// names elided reference lifetimes `'life0`, `'life1`, ... and an elided
// receiver lifetime `'life_self`, writing the names into the parameters,
// and records every lifetime the signature rewrite must bound. Lifetime
// arguments of paths (`Iter<'_, u8>`) and lifetime bounds of `dyn` and
// `impl` types (`dyn Tr + 'a`) are treated as a reference's, and every
// `impl Trait` gets the bound `+ 'quorvel`. Inside a callback's types
// (`fn(&u8) -> &u8`, `Fn(&u8) -> &u8`), elided lifetimes and `'_` are left
// as written: they stay higher-ranked.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "syntax/tree.h"
#include "syntax/visit.h"

namespace quorvel {

// One lifetime a parameter borrows through (a Lifetime node).
struct ArgLifetime {
  enum class Kind : uint8_t {
    New,       // introduced for an elided lifetime or `'_`
    Existing,  // written in the source
  };
  Kind kind = Kind::New;
  syntax::NodeId node;

  // The lifetime held, whichever the kind.
  syntax::NodeId lifetime() const { return node; }
};

class ReferenceVisitor : public syntax::VisitMut {
 public:
  // In the order met; a written lifetime is recorded once.
  std::vector<ArgLifetime> lifetimes;
  // Lifetimes introduced so far; the next one is `'life{counter}`.
  uint64_t counter = 0;
  // A by-reference receiver (`&self`, `&'a mut self`) was met.
  bool self_reference = false;
  // The lifetime of that receiver, written or introduced.
  std::optional<syntax::NodeId> self_lifetime;
  // That receiver had no lifetime of its own and got `'life_self`.
  bool self_lifetime_elided = false;
  // An `impl Trait` was met and given the bound `'quorvel`, which the
  // signature must then declare.
  bool requires_lifetime = false;

  ReferenceVisitor();
  ~ReferenceVisitor() override;  // out of line: compiled once, with the vtable

  // Walks one parameter (SelfParam or Param), rewriting it in place.
  void walk_param(syntax::Tree& tree, syntax::NodeId param);

  syntax::Descend visit_self_param(syntax::Tree& tree, syntax::NodeId node) override;
  syntax::Descend visit_ref_type(syntax::Tree& tree, syntax::NodeId node) override;
  syntax::Descend visit_node(syntax::Tree& tree, syntax::NodeId node) override;
  void leave_node(syntax::Tree& tree, syntax::NodeId node) override;

 private:
  // The lifetimes declared by a `for<..>` binder, in scope within `owner`.
  struct BinderScope {
    syntax::NodeId owner;
    std::vector<std::string_view> names;
  };
  bool bound_by_binder(std::string_view name) const;
  bool recorded(const syntax::Tree& tree, std::string_view name) const;
  // The next `'life{counter}`, recorded as introduced.
  syntax::NodeId introduce_lifetime(syntax::Tree& tree);
  void record_written(const syntax::Tree& tree, syntax::NodeId lifetime);
  bool at_bounded_lifetime(const syntax::Tree& tree) const;
  void record_lifetime(syntax::Tree& tree, syntax::NodeId lifetime);
  void bound_impl_trait(syntax::Tree& tree, syntax::NodeId impl);

  std::vector<BinderScope> binders_;
  // The nodes whose children are being walked (those handed to visit_node,
  // and a callback's references), innermost last.
  std::vector<syntax::NodeId> ancestors_;
  // How many callbacks (fn-pointer types, `Fn(..)` arguments) the walk is
  // inside.
  uint32_t callback_depth_ = 0;
};

}  // namespace quorvel
