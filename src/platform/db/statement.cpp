/*
 * Prepares one SQL statement through the Firebird client API and carries values between
 * var::Variant and the buffers that API reads and writes. prepare has the server describe the
 * markers and columns, and layout gives each a fixed place in a buffer that later executes reuse.
 * execute closes an open cursor, binds the values, runs the statement and sets the cursor state;
 * fetchRow then moves on that state, and value decodes the row lying in the buffers. exec, one and
 * optional wrap this sequence and close the cursor themselves.
 */
#include "platform/db/statement.h"

#include <atomic>

#include <ctime>
// ctime must come first: ibase.h uses struct tm without including it.
#include <ibase.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/db/attachment.h"
#include "platform/db/detail/check.h"
#include "platform/db/error.h"
#include "platform/db/transaction.h"

namespace db {

static_assert(sizeof(isc_stmt_handle) == sizeof(std::uint32_t), "handles cross as 32-bit values");

namespace {

// ISC_DATE counts days from 17.11.1858; var::Date from 30.12.1899, 15018 days later.
constexpr std::int32_t kIscDateShift = 15018;
constexpr short kOctets = 1;    // character set id of binary text (CHAR_TO_UUID, OCTETS)
constexpr short kTextBlob = 1;  // blob sub-type of text
constexpr std::size_t kMaxInlineText = 32765;  // longest SQL_TEXT value a message can carry

// An owned XSQLDA for `n` variables.
class Sqlda {
 public:
  explicit Sqlda(short n = 1) { resize(n); }
  void resize(short n) {
    // Even a statement without markers or columns needs a valid XSQLDA to be described into, so
    // there is room for at least one variable.
    n = std::max<short>(n, 1);
    // Whole max_align_t elements, rounded up, give the structure its alignment. The assignment
    // wipes the earlier description and may move the storage, so pointers from get() do not
    // outlive a resize.
    storage_.assign((XSQLDA_LENGTH(n) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t),
                    std::max_align_t{});
    get()->version = SQLDA_VERSION1;
    get()->sqln = n;
    get()->sqld = 0;
  }
  XSQLDA* get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }
  const XSQLDA* get() const { return reinterpret_cast<const XSQLDA*>(storage_.data()); }
  XSQLVAR& operator[](int i) { return get()->sqlvar[i]; }
  const XSQLVAR& operator[](int i) const { return get()->sqlvar[i]; }
  // Variables the server described, which can exceed the sqln there is room for until prepare has
  // enlarged the storage.
  int count() const { return get()->sqld; }

 private:
  std::vector<std::max_align_t> storage_;
};

// What the server described for one marker or column, before we point its XSQLVAR anywhere.
struct Described {
  short type = 0;  // without the nullable bit
  short subtype = 0;
  // Zero or a negative power of ten as the server gives it: -2 means two decimals, which
  // var::Decimal holds as scale 2.
  short scale = 0;
  short length = 0;
  std::string name;
  char* slot = nullptr;  // inputs: the variable's own buffer
  short slotType = 0;    // inputs: the type and length the buffer is laid out for
  short slotLength = 0;
};

// Names the type for error texts only; a scale of -2 is shown as "NUMERIC, scale 2".
std::string typeName(const Described& d) {
  switch (d.type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      if (d.scale != 0) return fmt::format("NUMERIC, scale {}", -d.scale);
      return d.type == SQL_SHORT ? "SMALLINT" : d.type == SQL_LONG ? "INTEGER" : "BIGINT";
    case SQL_FLOAT:
      return "FLOAT";
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return "DOUBLE PRECISION";
    case SQL_TEXT:
      return "CHAR";
    case SQL_VARYING:
      return "VARCHAR";
    case SQL_BLOB:
      return d.subtype == kTextBlob ? "BLOB SUB_TYPE TEXT" : "BLOB";
    case SQL_TYPE_DATE:
      return "DATE";
    case SQL_TYPE_TIME:
      return "TIME";
    case SQL_TIMESTAMP:
      return "TIMESTAMP";
    case SQL_BOOLEAN:
      return "BOOLEAN";
    case SQL_NULL:
      return "NULL";
    default:
      return fmt::format("type {}", d.type);
  }
}

// Bytes and alignment of the data of one variable.
std::size_t dataSize(short type, short length) {
  switch (type) {
    case SQL_VARYING:
      // The text follows a 2-byte length, so a length of 10 takes 12 bytes.
      return static_cast<std::size_t>(length) + 2;
    case SQL_TEXT:
      return static_cast<std::size_t>(length);
    case SQL_SHORT:
      return 2;
    case SQL_LONG:
    case SQL_FLOAT:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
      return 4;
    case SQL_BOOLEAN:
      return 1;
    case SQL_NULL:
      return 0;
    default:
      return 8;  // INT64, DOUBLE, TIMESTAMP, BLOB and ARRAY ids
  }
}

// Rounds up to a multiple of `to`: align(5, 4) is 8, and align(8, 4) stays 8.
std::size_t align(std::size_t offset, std::size_t to) {
  return (offset + to - 1) / to * to;
}

// Parses "hh:nn[:ss[.zzzz]]" into ticks of 1/10000 s; false when it is no time.
bool parseTime(std::string_view s, ISC_TIME& out) {
  unsigned h = 0, m = 0, sec = 0, frac = 0, fracDigits = 0;
  const char* p = s.data();
  const char* end = p + s.size();
  // Reads up to maxDigits digits and fails on none, so "9:5" is accepted as 09:05. Further digits
  // stay unread and make the next check fail.
  auto number = [&](unsigned& v, int maxDigits) {
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9' && p - start < maxDigits) v = v * 10 + (*p++ - '0');
    return p > start;
  };
  if (!number(h, 2) || p == end || *p++ != ':' || !number(m, 2)) return false;
  if (p < end && *p == ':') {
    ++p;
    if (!number(sec, 2)) return false;
    if (p < end && *p == '.') {
      ++p;
      const char* start = p;
      if (!number(frac, 4)) return false;
      fracDigits = static_cast<unsigned>(p - start);
    }
  }
  // Text left over, such as a fifth fraction digit or a trailing blank, makes the whole value
  // invalid.
  if (p != end || h > 23 || m > 59 || sec > 59) return false;
  while (fracDigits++ < 4) frac *= 10;
  // For "12:30:15.25" the fraction 25 was scaled to 2500 above, which gives 45015 * 10000 + 2500 =
  // 450152500 ticks.
  out = ((h * 60 + m) * 60 + sec) * 10000 + frac;
  return true;
}

// Text to a timestamp: "dd.mm.yyyy" with an optional " hh:nn[:ss[.zzzz]]".
bool parseTimestamp(const std::string& s, var::Date& date, ISC_TIME& time) {
  // Without a blank the whole text is taken as the date and the time stays at midnight. With one,
  // a valid time must follow.
  std::size_t blank = s.find(' ');
  time = 0;
  if (blank != std::string::npos) {
    std::string_view rest = std::string_view(s).substr(blank + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (!parseTime(rest, time)) return false;
  }
  try {
    // The date part follows the Variant's own text conversion; its exception becomes false here so
    // that bindOne can name the parameter.
    date = var::Variant(s.substr(0, blank)).asDate();
  } catch (const var::VariantError&) {
    return false;
  }
  return true;
}

// The result steers execute: Select opens a cursor, while for the other types the presence of
// columns decides. Codes not listed become Other and are still executed.
StatementType statementType(int code) {
  switch (code) {
    case isc_info_sql_stmt_select:
    case isc_info_sql_stmt_select_for_upd:
      return StatementType::Select;
    case isc_info_sql_stmt_insert:
      return StatementType::Insert;
    case isc_info_sql_stmt_update:
      return StatementType::Update;
    case isc_info_sql_stmt_delete:
      return StatementType::Delete;
    case isc_info_sql_stmt_ddl:
      return StatementType::Ddl;
    case isc_info_sql_stmt_exec_procedure:
      return StatementType::Procedure;
    default:
      return StatementType::Other;
  }
}

}  // namespace

// The state behind a Statement. It lives on the heap, so moving the Statement leaves the buffers,
// and the XSQLVAR pointers into them, where they are.
struct Statement::Impl {
  // Open is a server cursor with rows to fetch and Done its end. Row is a single output row that
  // came with the execute and has not been handed out yet, RowDone the same row after that. None
  // means not executed, closed, or executed without output.
  enum class Cursor { None, Open, Done, Row, RowDone };

  std::string sql;
  isc_db_handle db = 0;
  isc_stmt_handle stmt = 0;
  StatementType type = StatementType::Other;
  Sqlda in, out;
  std::vector<Described> params, columns;
  std::vector<std::max_align_t> inData, outData;  // buffers of every variable, allocated once
  // Has to outlive the execute call, because sqldata may point straight into one of these strings.
  std::vector<std::string> scratch;               // per parameter: text of a non-text value
  Cursor cursor = Cursor::None;
  // True while the output buffers hold a row that value may read.
  bool hasRow = false;
  isc_tr_handle tr = 0;  // the transaction of the last execute (blob reads)

  ~Impl() {
    // Also runs when prepare throws in the constructor, so a handle that was already allocated is
    // dropped then too.
    if (stmt != 0) {
      ISC_STATUS_ARRAY status;
      isc_dsql_free_statement(status, &stmt, DSQL_drop);  // fails only with a lost attachment
    }
  }

  void prepare(Transaction& tx);
  void layout(Sqlda& da, std::vector<Described>& described, std::vector<std::max_align_t>& data,
              bool input);
  void bind(std::span<const var::Variant> values, isc_tr_handle t);
  void bindOne(int i, const var::Variant& v, isc_tr_handle t);
  ISC_QUAD writeBlob(std::string_view text, isc_tr_handle t) const;
  void closeCursor();
  bool fetchRow();
  var::Variant value(int index) const;
  std::string readBlob(const ISC_QUAD& id) const;
  [[noreturn]] void badParameter(int i, const var::Variant& v, const std::string& why) const;
};

void Statement::Impl::prepare(Transaction& tx) {
  if (!tx.active()) detail::usage("The transaction is not active", sql);
  db = tx.attachment().handle();
  ISC_STATUS_ARRAY status;
  isc_dsql_allocate_statement(status, &db, &stmt);
  detail::check(status, sql);

  isc_tr_handle t = tx.handle();
  // Room for 16 columns usually saves a second call. With 20 columns the server reports sqld 20
  // against sqln 16, and the statement is described again into a larger XSQLDA.
  out.resize(16);
  isc_dsql_prepare(status, &t, &stmt, 0, sql.c_str(), SQL_DIALECT_V6, out.get());
  detail::check(status, sql);
  if (out.get()->sqld > out.get()->sqln) {
    // The count is passed by value, so it survives the wipe inside resize.
    out.resize(out.get()->sqld);
    isc_dsql_describe(status, &stmt, SQLDA_VERSION1, out.get());
    detail::check(status, sql);
  }
  in.resize(16);
  isc_dsql_describe_bind(status, &stmt, SQLDA_VERSION1, in.get());
  detail::check(status, sql);
  if (in.get()->sqld > in.get()->sqln) {
    in.resize(in.get()->sqld);
    isc_dsql_describe_bind(status, &stmt, SQLDA_VERSION1, in.get());
    detail::check(status, sql);
  }

  const char item = isc_info_sql_stmt_type;
  char info[16] = {};
  isc_dsql_sql_info(status, &stmt, 1, &item, sizeof info, info);
  detail::check(status, sql);
  if (info[0] == isc_info_sql_stmt_type) {
    // The answer is the item byte, a 2-byte length and then the value, which therefore starts at
    // offset 3. Any other answer leaves the type as Other.
    short len = static_cast<short>(isc_vax_integer(info + 1, 2));
    type = statementType(static_cast<int>(isc_vax_integer(info + 3, len)));
  }

  // Only now are both descriptions final: an earlier resize or describe would undo what layout
  // writes into them.
  layout(out, columns, outData, false);
  layout(in, params, inData, true);
  // Sized once, so binding one parameter never moves the text of another.
  scratch.resize(params.size());
}

// Points every variable of `da` at its place in one buffer. Input text markers are bound as
// VARCHAR of the described length, so that a value is copied in place and the message format
// stays the same from one execute to the next.
void Statement::Impl::layout(Sqlda& da, std::vector<Described>& described,
                             std::vector<std::max_align_t>& data, bool input) {
  const int n = da.count();
  described.resize(n);
  // Offsets are collected first, since the buffer's size, and with it its address, is known only
  // after the last variable.
  std::vector<std::size_t> dataAt(n), nullAt(n);
  std::size_t size = 0;
  for (int i = 0; i < n; ++i) {
    XSQLVAR& v = da[i];
    Described& d = described[i];
    // The lowest bit of sqltype is the nullable flag and not part of the type.
    d.type = static_cast<short>(v.sqltype & ~1);
    d.subtype = v.sqlsubtype;
    d.scale = v.sqlscale;
    d.length = v.sqllen;
    // The name is not zero-terminated, so its length must be used.
    d.name.assign(v.aliasname, static_cast<std::size_t>(std::max<short>(v.aliasname_length, 0)));
    if (input && d.type == SQL_TEXT) {
      v.sqltype = SQL_VARYING;
    }
    const short bufferType = static_cast<short>(v.sqltype & ~1);
    // At least one byte, so that a variable without data (SQL_NULL) has a place of its own too.
    const std::size_t bytes = std::max<std::size_t>(dataSize(bufferType, v.sqllen), 1);
    // An INTEGER takes 0 to 3 with its null flag at 4. A VARCHAR of length 5 then needs 7 bytes
    // and starts at align(6, 4) = 8, with its flag at 16.
    size = align(size, bytes >= 8 ? 8 : bytes >= 4 ? 4 : bytes >= 2 ? 2 : 1);
    dataAt[i] = size;
    size = align(size + bytes, 2);
    nullAt[i] = size;
    size += 2;
    // Inputs always carry a null flag; outputs have one wherever the server allows NULL.
    if (input) v.sqltype = static_cast<short>(bufferType | 1);
  }
  // The extra element covers the rounded-off rest and keeps the buffer non-empty when there are no
  // variables.
  data.assign(size / sizeof(std::max_align_t) + 1, std::max_align_t{});
  auto* base = reinterpret_cast<char*>(data.data());
  for (int i = 0; i < n; ++i) {
    da[i].sqldata = base + dataAt[i];
    // Set for outputs that cannot be NULL as well; value looks at the nullable bit before it reads
    // the flag.
    da[i].sqlind = reinterpret_cast<short*>(base + nullAt[i]);
    described[i].slot = da[i].sqldata;
    // For an input CHAR this is SQL_VARYING while type stays SQL_TEXT: the buffer follows the
    // changed sqltype, the messages the described one.
    described[i].slotType = static_cast<short>(da[i].sqltype & ~1);
    described[i].slotLength = da[i].sqllen;
  }
}

void Statement::Impl::badParameter(int i, const var::Variant& v, const std::string& why) const {
  // Positions are counted from 1 in the message and from 0 in the code.
  detail::usage(fmt::format("Parameter {} ({}) cannot take the value '{}': {}", i + 1,
                            typeName(params[i]), v.text(), why),
                sql);
}

// The count is checked before any variable is touched. The values must stay alive until the
// execute call returns, because long texts are bound by address.
void Statement::Impl::bind(std::span<const var::Variant> values, isc_tr_handle t) {
  if (values.size() != params.size())
    detail::usage(fmt::format("The statement expects {} parameter(s), {} given", params.size(),
                              values.size()),
                  sql);
  for (std::size_t i = 0; i < values.size(); ++i) bindOne(static_cast<int>(i), values[i], t);
}

// The type the server described chooses the conversion, not the type of the value. Every path
// leaves the XSQLVAR either at its own slot or at text that lives through the execute.
void Statement::Impl::bindOne(int i, const var::Variant& v, isc_tr_handle t) {
  XSQLVAR& x = in[i];
  const Described& d = params[i];
  char* data = d.slot;
  // A text value may have pointed the variable at its own bytes in an earlier execute.
  auto restore = [&](short bufferType, short length) {
    x.sqltype = static_cast<short>(bufferType | 1);
    x.sqllen = length;
    x.sqldata = data;
  };
  if (v.isNull()) {
    // Needed for Null as well: an earlier execute may have left sqldata pointing at text that no
    // longer exists.
    restore(d.slotType, d.slotLength);
    *x.sqlind = -1;
    return;
  }
  *x.sqlind = 0;
  try {
    switch (d.type) {
      case SQL_SHORT:
      case SQL_LONG:
      case SQL_INT64: {
        // The server takes a scaled number as an integer count of its smallest unit: 12.5 for a
        // scale of -2 is sent as 1250. An integer value for a scaled marker goes through the
        // decimal conversion too.
        const std::int64_t units =
            v.isInt() && d.scale == 0 ? v.asInt() : v.asDecimal(-d.scale).units;
        if (d.type == SQL_SHORT) {
          // Checked after scaling, so a SMALLINT with scale -2 takes at most 327.67.
          if (units < std::numeric_limits<std::int16_t>::min() ||
              units > std::numeric_limits<std::int16_t>::max())
            badParameter(i, v, "out of range");
          const auto s = static_cast<std::int16_t>(units);
          std::memcpy(data, &s, sizeof s);
        } else if (d.type == SQL_LONG) {
          if (units < std::numeric_limits<std::int32_t>::min() ||
              units > std::numeric_limits<std::int32_t>::max())
            badParameter(i, v, "out of range");
          const auto l = static_cast<std::int32_t>(units);
          std::memcpy(data, &l, sizeof l);
        } else {
          std::memcpy(data, &units, sizeof units);
        }
        break;
      }
      case SQL_FLOAT: {
        const auto f = static_cast<float>(v.asDouble());
        std::memcpy(data, &f, sizeof f);
        break;
      }
      case SQL_DOUBLE:
      case SQL_D_FLOAT: {
        const double dbl = v.asDouble();
        std::memcpy(data, &dbl, sizeof dbl);
        break;
      }
      case SQL_TYPE_DATE: {
        const ISC_DATE date = v.asDate().days + kIscDateShift;
        std::memcpy(data, &date, sizeof date);
        break;
      }
      case SQL_TYPE_TIME: {
        // Takes a time, the time part of a timestamp, or text in the form parseTime reads; other
        // values are refused.
        ISC_TIME time = 0;
        if (v.isTime())
          time = std::get<var::Time>(v.storage()).ticks;
        else if (v.isTimestamp())
          time = std::get<var::Timestamp>(v.storage()).time.ticks;
        else if (!v.isString() || !parseTime(v.asString(), time))
          badParameter(i, v, "not a time");
        std::memcpy(data, &time, sizeof time);
        break;
      }
      case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts{};
        // Text is parsed here so that the time after the date may be left out or shortened to
        // "hh:nn".
        if (v.isString()) {
          var::Date date;
          if (!parseTimestamp(v.asString(), date, ts.timestamp_time))
            badParameter(i, v, "not a date and time");
          ts.timestamp_date = date.days + kIscDateShift;
        } else {
          const var::Timestamp t = v.asTimestamp();
          ts.timestamp_date = t.date.days + kIscDateShift;
          ts.timestamp_time = t.time.ticks;
        }
        std::memcpy(data, &ts, sizeof ts);
        break;
      }
      case SQL_BOOLEAN: {
        const FB_BOOLEAN b = v.asBool() ? FB_TRUE : FB_FALSE;
        std::memcpy(data, &b, sizeof b);
        break;
      }
      case SQL_NULL:
        break;  // "? IS NULL": only the flag counts
      case SQL_TEXT:
      case SQL_VARYING:
      case SQL_BLOB: {
        // A view into the value itself or into scratch[i]; nothing is copied until the size has
        // decided how the text travels.
        std::string_view text;
        if (v.isString()) {
          text = v.asString();
        } else if (v.isInt()) {
          std::string& s = scratch[i];
          // The longest 64-bit number has 20 characters with its sign, so to_chars cannot run out
          // of room and ec needs no test.
          s.resize(24);
          auto [end, ec] = std::to_chars(s.data(), s.data() + s.size(), v.asInt());
          text = std::string_view(s.data(), static_cast<std::size_t>(end - s.data()));
        } else {
          scratch[i] = v.text();
          text = scratch[i];
        }
        // The size picks the way. For a VARCHAR marker of 10 bytes, "abc" is copied into the slot,
        // 40 bytes are sent as SQL_TEXT from where they lie, and 40000 bytes are refused. For a
        // blob, 40 bytes also go as SQL_TEXT, and 40000 are written through writeBlob.
        if (d.type != SQL_BLOB && text.size() <= static_cast<std::size_t>(d.length)) {
          restore(SQL_VARYING, d.length);
          const auto len = static_cast<short>(text.size());
          std::memcpy(data, &len, sizeof len);
          std::memcpy(data + 2, text.data(), text.size());
        } else if (d.type == SQL_BLOB && text.size() > kMaxInlineText) {
          // Longer than a message can carry: written as a blob of its own.
          restore(SQL_BLOB, d.slotLength);
          // The blob is created in the transaction that will run the statement; the message
          // carries only its id.
          const ISC_QUAD id = writeBlob(text, t);
          std::memcpy(data, &id, sizeof id);
        } else if (text.size() <= kMaxInlineText) {
          // Too long for the marker (the server reports the truncation in its own words), or a
          // blob, which the server fills from the text itself.
          restore(SQL_TEXT, static_cast<short>(text.size()));
          x.sqldata = const_cast<char*>(text.data());
        } else {
          badParameter(i, v, fmt::format("a text of {} bytes is too long", text.size()));
        }
        break;
      }
      default:
        badParameter(i, v, "the parameter's type is not supported");
    }
  } catch (const var::VariantError& e) {
    // Conversion failures of every case end here, so the message names the parameter, its type and
    // the value.
    badParameter(i, v, e.what());
  }
}

void Statement::Impl::closeCursor() {
  if (cursor == Cursor::Open) {
    // Quiet: a cursor whose transaction has ended is closed already.
    ISC_STATUS_ARRAY status;
    // DSQL_close ends only the cursor; the statement stays prepared for the next execute.
    isc_dsql_free_statement(status, &stmt, DSQL_close);
  }
  cursor = Cursor::None;
  // From here on value refuses to read, although the old bytes are still in the buffers.
  hasRow = false;
}

// Moves to the next row and returns whether there is one. Unlike fetch it gives false, not an
// error, when there is nothing more, which exec and optional rely on.
bool Statement::Impl::fetchRow() {
  switch (cursor) {
    case Cursor::Open: {
      ISC_STATUS_ARRAY status;
      const ISC_STATUS rc = isc_dsql_fetch(status, &stmt, SQLDA_VERSION1, out.get());
      // isc_dsql_fetch returns 100 at the end of the rows; other non-zero results are errors.
      if (rc == 100) {
        closeCursor();
        // Set after closeCursor, which resets the state to None; otherwise fetch would report that
        // the statement was never executed.
        cursor = Cursor::Done;
        return false;
      }
      if (rc != 0) {
        closeCursor();
        // The state is settled before check reports the error, so a failed cursor is not fetched
        // from again.
        cursor = Cursor::Done;
        detail::check(status, sql);
      }
      hasRow = true;
      return true;
    }
    case Cursor::Row:
      // The row is in the buffers since the execute, so only the state changes. The next call
      // falls to the default branch and ends the result.
      cursor = Cursor::RowDone;
      hasRow = true;
      return true;
    default:
      hasRow = false;
      return false;
  }
}

var::Variant Statement::Impl::value(int index) const {
  if (index < 0 || index >= static_cast<int>(columns.size()))
    detail::usage(fmt::format("No field {} (the statement has {})", index, columns.size()), sql);
  if (!hasRow)
    detail::usage(
        fmt::format("No current row to read field {} ({}) of", index, columns[index].name), sql);
  const XSQLVAR& x = out[index];
  // The flag is meaningful only when the nullable bit is set. Null is returned before the type is
  // looked at.
  if ((x.sqltype & 1) && *x.sqlind < 0) return {};
  const Described& d = columns[index];
  const char* p = x.sqldata;
  auto integer = [&](std::int64_t units) -> var::Variant {
    if (d.scale == 0) return units;
    // The reverse of binding: 1250 with a scale of -2 becomes 12.50.
    return var::Decimal{units, -d.scale};
  };
  switch (d.type) {
    case SQL_SHORT: {
      std::int16_t s;
      std::memcpy(&s, p, sizeof s);
      return integer(s);
    }
    case SQL_LONG: {
      std::int32_t l;
      std::memcpy(&l, p, sizeof l);
      return integer(l);
    }
    case SQL_INT64: {
      std::int64_t q;
      std::memcpy(&q, p, sizeof q);
      return integer(q);
    }
    case SQL_FLOAT: {
      float f;
      std::memcpy(&f, p, sizeof f);
      return static_cast<double>(f);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double dbl;
      std::memcpy(&dbl, p, sizeof dbl);
      return dbl;
    }
    case SQL_TEXT: {
      // Blanks that belonged to the stored text go with the padding, so a CHAR of nothing but
      // blanks reads as an empty text. The low byte of the sub-type is the character set id.
      std::size_t len = static_cast<std::size_t>(x.sqllen);
      // CHAR comes blank-padded (to 4 bytes a character with UTF8); binary text keeps its bytes.
      if ((d.subtype & 0xFF) != kOctets)
        while (len > 0 && p[len - 1] == ' ') --len;
      return std::string(p, len);
    }
    case SQL_VARYING: {
      std::uint16_t len;
      std::memcpy(&len, p, sizeof len);
      return std::string(p + 2, len);
    }
    case SQL_BLOB: {
      // The row holds only the id. The content is read now, in the transaction of the last
      // execute, so a blob field has to be read before that transaction ends.
      ISC_QUAD id;
      std::memcpy(&id, p, sizeof id);
      return readBlob(id);
    }
    case SQL_TYPE_DATE: {
      ISC_DATE date;
      std::memcpy(&date, p, sizeof date);
      return var::Date{date - kIscDateShift};
    }
    case SQL_TYPE_TIME: {
      ISC_TIME time;
      std::memcpy(&time, p, sizeof time);
      return var::Time{time};
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts;
      std::memcpy(&ts, p, sizeof ts);
      return var::Timestamp{var::Date{ts.timestamp_date - kIscDateShift},
                            var::Time{ts.timestamp_time}};
    }
    case SQL_BOOLEAN:
      return *reinterpret_cast<const FB_BOOLEAN*>(p) != FB_FALSE;
    case SQL_NULL:
      return {};
    default:
      detail::usage(
          fmt::format("Field {} ({}) has a type that cannot be read", d.name, typeName(d)), sql);
  }
}

ISC_QUAD Statement::Impl::writeBlob(std::string_view text, isc_tr_handle t) const {
  ISC_STATUS_ARRAY status;
  // The API takes handles by address and may change them, so this const method passes copies.
  isc_db_handle dbh = db;
  isc_blob_handle blob = 0;
  ISC_QUAD id{};
  isc_create_blob2(status, &dbh, &t, &blob, &id, 0, nullptr);
  detail::check(status, sql);
  constexpr std::size_t kSegment = 32768;
  // A text of 70000 bytes goes out in segments of 32768, 32768 and 4464, each of which fits the
  // unsigned short length.
  for (std::size_t at = 0; at < text.size(); at += kSegment) {
    const auto len = static_cast<unsigned short>(std::min(kSegment, text.size() - at));
    if (isc_put_segment(status, &blob, len, text.data() + at) != 0) {
      // A second status array, so that cancelling does not overwrite the error that check reports.
      ISC_STATUS_ARRAY ignored;
      isc_cancel_blob(ignored, &blob);
      detail::check(status, sql);
    }
  }
  isc_close_blob(status, &blob);
  detail::check(status, sql);
  return id;
}

std::string Statement::Impl::readBlob(const ISC_QUAD& id) const {
  ISC_STATUS_ARRAY status;
  isc_db_handle dbh = db;
  isc_tr_handle t = tr;
  isc_blob_handle blob = 0;
  ISC_QUAD blobId = id;
  isc_open_blob2(status, &dbh, &t, &blob, &blobId, 0, nullptr);
  detail::check(status, sql);
  std::string result;
  char buffer[16384];
  for (;;) {
    unsigned short got = 0;
    const ISC_STATUS rc = isc_get_segment(status, &blob, &got, sizeof buffer, buffer);
    // isc_segment means that the segment is longer than the buffer and the rest follows. The bytes
    // are good, so a segment of 32768 is simply read in two calls.
    if (rc != 0 && status[1] != isc_segment) {
      if (status[1] == isc_segstr_eof) break;
      ISC_STATUS_ARRAY ignored;
      // As in writeBlob, the clean-up has its own status so that the read error survives.
      isc_close_blob(ignored, &blob);
      detail::check(status, sql);
    }
    result.append(buffer, got);
  }
  isc_close_blob(status, &blob);
  detail::check(status, sql);
  return result;
}

namespace {
// Shared by all statements of the process, hence atomic.
std::atomic<std::uint64_t> preparedCount{0};
std::atomic<std::uint64_t> executedCount{0};
}  // namespace

StatementCounts statementCounts() {
  // The two counters are loaded one after the other, so under concurrent use they need not belong
  // to the same moment.
  return {preparedCount.load(), executedCount.load()};
}

Statement::Statement(Transaction& tx, std::string sql) : impl_(std::make_unique<Impl>()) {
  impl_->sql = std::move(sql);
  impl_->prepare(tx);
  // Reached only when prepare succeeded, so failed statements are not counted.
  ++preparedCount;
}

// Moving hands over impl_ and leaves the source without one; such a Statement may only be
// destroyed or assigned to.
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;
Statement::~Statement() = default;

const std::string& Statement::sql() const {
  return impl_->sql;
}
StatementType Statement::type() const {
  return impl_->type;
}
int Statement::paramCount() const {
  return static_cast<int>(impl_->params.size());
}
int Statement::columnCount() const {
  return static_cast<int>(impl_->columns.size());
}

const std::string& Statement::columnName(int index) const {
  if (index < 0 || index >= columnCount())
    detail::usage(fmt::format("No field {} (the statement has {})", index, columnCount()),
                  impl_->sql);
  return impl_->columns[index].name;
}

// Compares exactly, with case, and returns the first of several equal names. The server gives
// unquoted names in upper case.
int Statement::columnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < impl_->columns.size(); ++i)
    if (impl_->columns[i].name == name) return static_cast<int>(i);
  return -1;
}

void Statement::execute(Transaction& tx, std::span<const var::Variant> params) {
  Impl& s = *impl_;
  if (!tx.active()) detail::usage("The transaction is not active", s.sql);
  // Comes before the binding, because the statement cannot be executed again while its cursor is
  // open.
  s.closeCursor();
  isc_tr_handle t = tx.handle();
  s.bind(params, t);
  // Counts attempts: a statement the server then rejects is included, one whose binding failed is
  // not.
  ++executedCount;
  ISC_STATUS_ARRAY status;
  XSQLDA* in = s.params.empty() ? nullptr : s.in.get();
  if (s.type == StatementType::Select) {
    isc_dsql_execute(status, &t, &s.stmt, SQLDA_VERSION1, in);
    detail::check(status, s.sql);
    // No row is there yet; the first fetch brings it.
    s.cursor = Impl::Cursor::Open;
  } else if (!s.columns.empty()) {
    // EXECUTE PROCEDURE, INSERT ... RETURNING: one output row, delivered with the call.
    isc_dsql_execute2(status, &t, &s.stmt, SQLDA_VERSION1, in, s.out.get());
    detail::check(status, s.sql);
    s.cursor = Impl::Cursor::Row;
  } else {
    isc_dsql_execute(status, &t, &s.stmt, SQLDA_VERSION1, in);
    detail::check(status, s.sql);
  }
  // Remembered only after success, for the blobs of the rows that follow.
  s.tr = t;
}

void Statement::execute(Transaction& tx, std::initializer_list<var::Variant> params) {
  execute(tx, std::span<const var::Variant>(params.begin(), params.size()));
}

bool Statement::fetch() {
  Impl& s = *impl_;
  // For a select, the call that reaches the end returns false and one after that is an error, so a
  // loop that runs on is noticed.
  switch (s.cursor) {
    case Impl::Cursor::None:
      detail::usage(s.columns.empty() ? "The statement returns no rows"
                                      : "Fetch before the statement was executed",
                    s.sql);
    case Impl::Cursor::Done:
    case Impl::Cursor::RowDone:
      detail::usage("Fetch past the end of the result", s.sql);
    default:
      return s.fetchRow();
  }
}

var::Variant Statement::value(int index) const {
  return impl_->value(index);
}

var::Variant Statement::value(std::string_view name) const {
  const int index = columnIndex(name);
  if (index < 0) detail::usage(fmt::format("Field '{}' not found", name), impl_->sql);
  return impl_->value(index);
}

// Copies the values out of the buffers, so the result stays valid after the next fetch. Blobs are
// read in full.
std::vector<var::Variant> Statement::row() const {
  std::vector<var::Variant> values;
  values.reserve(impl_->columns.size());
  for (int i = 0; i < columnCount(); ++i) values.push_back(impl_->value(i));
  return values;
}

namespace {

// Shared by the getters without a fallback; it turns Null into an error that names the field
// before any conversion is tried.
var::Variant Required(const Statement& st, int index) {
  var::Variant v = st.value(index);
  if (v.isNull())
    detail::usage(
        fmt::format("Field {} ({}) is Null where a value is required", index, st.columnName(index)),
        st.sql());
  return v;
}

}  // namespace

std::int64_t Statement::getInt(int index) const {
  return Required(*this, index).asInt();
}

// The fallback stands in for Null only. A wrong index, a missing row or a value that does not
// convert is still an error.
std::int64_t Statement::getIntOr(int index, std::int64_t fallback) const {
  const var::Variant v = value(index);
  return v.isNull() ? fallback : v.asInt();
}

var::Decimal Statement::getDecimal(int index, int scale) const {
  return Required(*this, index).asDecimal(scale);
}

var::Decimal Statement::getDecimalOr(int index, int scale, var::Decimal fallback) const {
  const var::Variant v = value(index);
  // The fallback is converted as well, so the result has the requested scale either way.
  return (v.isNull() ? var::Variant{fallback} : v).asDecimal(scale);
}

std::string Statement::getText(int index) const {
  return Required(*this, index).text();
}

std::string Statement::getTextOr(int index, std::string fallback) const {
  const var::Variant v = value(index);
  return v.isNull() ? std::move(fallback) : v.text();
}

var::Date Statement::getDate(int index) const {
  return Required(*this, index).asDate();
}

bool Statement::hasRow() const {
  return impl_->hasRow;
}

void Statement::close() {
  impl_->closeCursor();
}

std::int64_t Statement::affectedRows() const {
  const char item = isc_info_sql_records;
  char info[64] = {};
  ISC_STATUS_ARRAY status;
  // The answer is the item byte and a 2-byte length, then one block per counter (code, 2-byte
  // length, number), closed by isc_info_end.
  isc_dsql_sql_info(status, &impl_->stmt, 1, &item, sizeof info, info);
  detail::check(status, impl_->sql);
  if (info[0] != isc_info_sql_records) return 0;
  std::int64_t counts[4] = {};  // select, insert, update, delete
  const char* p = info + 3;
  const char* end = info + sizeof info;
  while (p < end && *p != isc_info_end) {
    const char code = *p++;
    const short len = static_cast<short>(isc_vax_integer(p, 2));
    p += 2;
    const std::int64_t n = isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(p), len);
    p += len;
    // The four codes are consecutive, so the distance from the select code is the index into
    // counts.
    if (code >= isc_info_req_select_count && code <= isc_info_req_delete_count)
      counts[code - isc_info_req_select_count] = n;
  }
  switch (impl_->type) {
    case StatementType::Insert:
      return counts[1];
    case StatementType::Update:
      return counts[2];
    case StatementType::Delete:
      return counts[3];
    default:
      // A procedure or other statement can change rows in several ways, so the three counts are
      // added; rows only read are left out.
      return counts[1] + counts[2] + counts[3];
  }
}

void Statement::exec(Transaction& tx, std::initializer_list<var::Variant> params) {
  execute(tx, params);
  if (impl_->type == StatementType::Select) {
    // One fetch is enough to tell whether a select has rows. The cursor is closed before the
    // error, so the statement can be executed again.
    const bool row = impl_->fetchRow();
    impl_->closeCursor();
    if (row) detail::usage("The statement returned rows where none were expected", impl_->sql);
  }
  // Resets the state after INSERT ... RETURNING and the like, whose output row is dropped here
  // without an error.
  impl_->closeCursor();
}

std::vector<var::Variant> Statement::one(Transaction& tx,
                                         std::initializer_list<var::Variant> params) {
  // optional already refuses a second row, so only the missing one is left to check.
  auto result = optional(tx, params);
  if (!result) detail::usage("The statement returned no row where one was expected", impl_->sql);
  return std::move(*result);
}

std::optional<std::vector<var::Variant>> Statement::optional(
    Transaction& tx, std::initializer_list<var::Variant> params) {
  execute(tx, params);
  if (impl_->columns.empty()) detail::usage("The statement returns no rows", impl_->sql);
  if (!impl_->fetchRow()) {
    impl_->closeCursor();
    return std::nullopt;
  }
  // Copied before the next fetch, which overwrites the same buffers, and before closeCursor, after
  // which value refuses to read.
  std::vector<var::Variant> values = row();
  // Asks for a second row only to learn whether the result was unique.
  const bool more = impl_->fetchRow();
  impl_->closeCursor();
  if (more) detail::usage("The statement returned more than one row", impl_->sql);
  return values;
}

}  // namespace db
