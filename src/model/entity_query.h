// The read of an entity's statement on one of its queries, for the entities that build their
// statements as text: the query opened on the text, or the "Error: %s, SQL: %s" failure thrown.
#pragma once

#include <stdexcept>
#include <string>

#include "data/dtmdobj.h"
#include "data/query.h"

namespace model {

// `query` null (an entity without a database object) throws `noDatabase`.
inline TDtQuery& OpenEntityQuery(TDtQuery* query, const std::string& noDatabase,
                                 const std::string& sql) {
  if (!query) throw std::runtime_error(noDatabase);
  std::string error;
  TDtQuery* opened = OpenSQL(*query, sql, error);
  if (!opened) throw std::runtime_error(error);
  return *opened;
}

}  // namespace model
