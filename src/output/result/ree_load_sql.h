// The texts of the registry dataset's load statement, shared with its benchmark's baseline so
// that both read the same rows with the same joins.
#pragma once

#include <string>

// "expr AS COLUMN, ..." of every loaded column of the registry layout.
std::string ReeLoadColumns();
// " FROM REESTR Ree LEFT JOIN ..." with every joined table.
std::string ReeLoadJoins();
// "WHERE (Ree.PRSSL_CLOSED = 1) AND (accounts) AND (Ree.USL_ID_REE IN (...))".
std::string ReeLoadCondition(const std::string& accountCondition, const std::string& uslIdList);
// Empty for "-1", else " AND (Ree.USL_ID_REE IN (ids))"; an item that is not an integer throws
// std::invalid_argument.
std::string ReeServiceFilter(const std::string& uslIdList);
