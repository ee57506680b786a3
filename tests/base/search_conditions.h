/*
 * Lets a test spell a search as a braced list of conditions, which fill appends, in the order
 * given, to the list the search code works on.
 */
#pragma once

// Search condition lists written as tables in the search tests.
#include "base/BaseSearch.h"

#include <QString>

#include <optional>
#include <vector>

namespace talvenor::test {

struct Cond {
  TBaseSearchFieldType field;
  TBaseSearchOperator op = opLike;
  std::optional<QString> value;  // none: null
  bool caseSensitive = false;
  TBaseSearchLogic logic = logAnd;
};

inline Cond divider(TBaseSearchLogic logic) { return {prmDivider, opLike, SearchLogicString(logic)}; }

inline void fill(TBaseSearchParamList &list, const std::vector<Cond> &conds) {
  for (const Cond &c : conds) {
    TBaseSearchParam *p = list.Add();
    p->SearchField = c.field;
    p->SearchOperator = c.op;
    // Without a value SetValueStr is not called, so the parameter keeps what Add gave it.
    if (c.value)
      p->SetValueStr(*c.value);
    p->CaseSensitive = c.caseSensitive;
    p->SearchLogic = c.logic;
  }
}

}  // namespace talvenor::test
