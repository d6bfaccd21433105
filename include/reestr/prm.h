// TReestrPrm: the host's parameter block, 18188 bytes that the host owns and the module reads
// and writes in place. Its layout is a contract byte for byte, so it is reached only through
// offsets, never through a compiler's struct layout:
//   integer       32-bit little-endian two's complement
//   Boolean       one byte, 0 false, any other value true (written as 1)
//   Double        IEEE 754 64-bit, little-endian (dates are TDateTime days since 30.12.1899)
//   16-bit        unsigned little-endian
//   short string  [n]: a length byte, then up to n Windows-1251 characters (n + 1 bytes)
//   text          [4097]: Windows-1251 characters ending with a zero byte
// Offset 0 holds the host's class reference and is never touched.
//
//   reestr::TReestrPrm prm{block};                 // the host's bytes, not owned
//   prm.setOutDir("/srv/out");                     // UTF-8 in, Windows-1251 in the block
//   std::int32_t period = prm.Period();
//
// Reads stay inside their field whatever the host put there: a short string [n] gives at most n
// characters even when its length byte says more, a text at most 4096 bytes when its zero is
// missing. A write never passes its field: a value with more characters than the field holds
// is refused with PrmError (never cut). A block address of null makes every access fail with
// PrmError.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "reestr/cp1251.h"

namespace reestr {

inline constexpr std::size_t kPrmSize = 18188;
// Characters of a text [4097] before its terminating zero.
inline constexpr std::size_t kPrmTextCapacity = 4096;

class PrmError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class PrmType { Int32, Bool, Double, UInt16, ShortString, Text };

// One field of the block. `capacity` is the number of characters of a short string or text
// (0 for the other types).
struct PrmField {
  const char* name;
  PrmType type;
  std::size_t offset;
  std::size_t capacity = 0;

  // Bytes the field occupies in the block.
  constexpr std::size_t size() const {
    switch (type) {
      case PrmType::Int32:
        return 4;
      case PrmType::Bool:
        return 1;
      case PrmType::Double:
        return 8;
      case PrmType::UInt16:
        return 2;
      case PrmType::ShortString:
        return capacity + 1;
      case PrmType::Text:
        return kPrmTextCapacity + 1;
    }
    return 0;
  }
};

// The fields that the module reads or writes, in offset order.
namespace prm {
inline constexpr PrmField LpuID{"LpuID", PrmType::Int32, 4};
inline constexpr PrmField PrsIdentDate{"PrsIdentDate", PrmType::Double, 256};
inline constexpr PrmField FileName{"FileName", PrmType::ShortString, 264, 240};
inline constexpr PrmField InsCdList{"InsCdList", PrmType::Text, 505, kPrmTextCapacity};
inline constexpr PrmField UseInsCdList{"UseInsCdList", PrmType::Bool, 4602};
inline constexpr PrmField ShowReport{"ShowReport", PrmType::Bool, 4603};
inline constexpr PrmField IsShowColBand{"IsShowColBand", PrmType::Bool, 4604};
inline constexpr PrmField ResultText{"ResultText", PrmType::ShortString, 4605, 255};
inline constexpr PrmField NullRowHeight{"NullRowHeight", PrmType::Double, 4864};
inline constexpr PrmField OutDir{"OutDir", PrmType::ShortString, 4872, 240};
inline constexpr PrmField Period{"Period", PrmType::Int32, 5116};
inline constexpr PrmField ReeHdID{"ReeHdID", PrmType::Int32, 5120};
inline constexpr PrmField CalcKinds{"CalcKinds", PrmType::ShortString, 5124, 240};
inline constexpr PrmField RoundDiffSum{"RoundDiffSum", PrmType::Int32, 5368};
inline constexpr PrmField RoundRowCount{"RoundRowCount", PrmType::Int32, 5372};
inline constexpr PrmField FmtOutID{"FmtOutID", PrmType::Int32, 5376};
inline constexpr PrmField ReeAccID{"ReeAccID", PrmType::Int32, 5380};
inline constexpr PrmField ReeAccIDList{"ReeAccIDList", PrmType::Text, 5384, kPrmTextCapacity};
inline constexpr PrmField ReeAccTpCd{"ReeAccTpCd", PrmType::UInt16, 9482};
inline constexpr PrmField ReportFile{"ReportFile", PrmType::ShortString, 9725, 240};
inline constexpr PrmField RgnCdList{"RgnCdList", PrmType::Text, 9966, kPrmTextCapacity};
inline constexpr PrmField ScaleM{"ScaleM", PrmType::Int32, 14064};
inline constexpr PrmField ScaleD{"ScaleD", PrmType::Int32, 14068};
inline constexpr PrmField UslIDList{"UslIDList", PrmType::Text, 14074, kPrmTextCapacity};
inline constexpr PrmField UseBDE{"UseBDE", PrmType::Bool, 18184};

// Fields that nothing reads; only the module's own instance gives them values.
inline constexpr PrmField Unused8{"Unused8", PrmType::ShortString, 8, 240};
inline constexpr PrmField Unused252{"Unused252", PrmType::Int32, 252};
inline constexpr PrmField Unused9484{"Unused9484", PrmType::ShortString, 9484, 240};
inline constexpr PrmField Unused14072{"Unused14072", PrmType::UInt16, 14072};
inline constexpr PrmField Unused18171{"Unused18171", PrmType::ShortString, 18171, 12};
}  // namespace prm

// Every field that the module reads or writes, in offset order (hosts build their options
// from it).
inline constexpr PrmField kPrmFields[] = {
    prm::LpuID,      prm::PrsIdentDate,  prm::FileName,     prm::InsCdList,     prm::UseInsCdList,
    prm::ShowReport, prm::IsShowColBand, prm::ResultText,   prm::NullRowHeight, prm::OutDir,
    prm::Period,     prm::ReeHdID,       prm::CalcKinds,    prm::RoundDiffSum,  prm::RoundRowCount,
    prm::FmtOutID,   prm::ReeAccID,      prm::ReeAccIDList, prm::ReeAccTpCd,    prm::ReportFile,
    prm::RgnCdList,  prm::ScaleM,        prm::ScaleD,       prm::UslIDList,     prm::UseBDE};

// A view of a host's block. Copying the view copies the address, not the bytes.
class TReestrPrm {
 public:
  explicit TReestrPrm(std::uint8_t* block) : block_(block) {}

  std::uint8_t* data() const { return block_; }

  // Typed access by field; a field of another type is a usage error (PrmError).
  std::int32_t getInt(const PrmField& f) const {
    const auto* p = at(f, PrmType::Int32);
    return static_cast<std::int32_t>(loadLe(p, 4));
  }
  void setInt(const PrmField& f, std::int32_t value) {
    storeLe(at(f, PrmType::Int32), static_cast<std::uint32_t>(value), 4);
  }
  bool getBool(const PrmField& f) const { return *at(f, PrmType::Bool) != 0; }
  void setBool(const PrmField& f, bool value) { *at(f, PrmType::Bool) = value ? 1 : 0; }
  double getDouble(const PrmField& f) const {
    return std::bit_cast<double>(loadLe(at(f, PrmType::Double), 8));
  }
  void setDouble(const PrmField& f, double value) {
    storeLe(at(f, PrmType::Double), std::bit_cast<std::uint64_t>(value), 8);
  }
  std::uint16_t getUInt16(const PrmField& f) const {
    return static_cast<std::uint16_t>(loadLe(at(f, PrmType::UInt16), 2));
  }
  void setUInt16(const PrmField& f, std::uint16_t value) {
    storeLe(at(f, PrmType::UInt16), value, 2);
  }

  // A short string or text as UTF-8, read within the field's capacity.
  std::string getText(const PrmField& f) const {
    if (f.type == PrmType::ShortString) {
      const auto* p = at(f, PrmType::ShortString);
      std::size_t n = p[0] < f.capacity ? p[0] : f.capacity;
      return cp1251::decode({reinterpret_cast<const char*>(p + 1), n});
    }
    const auto* p = at(f, PrmType::Text);
    const void* zero = std::memchr(p, 0, kPrmTextCapacity);
    std::size_t n = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p)
                         : kPrmTextCapacity;
    return cp1251::decode({reinterpret_cast<const char*>(p), n});
  }
  // Writes a UTF-8 value as Windows-1251 (a character outside it becomes "?"). A value longer
  // than the field's capacity, or a text holding a zero character, is refused and the field
  // keeps its previous bytes.
  void setText(const PrmField& f, std::string_view utf8) {
    if (f.type != PrmType::ShortString && f.type != PrmType::Text) at(f, PrmType::Text);
    std::string bytes = cp1251::encode(utf8);
    if (bytes.size() > f.capacity) {
      throw PrmError("TReestrPrm." + std::string(f.name) + ": значение из " +
                     std::to_string(bytes.size()) + " символов не помещается в поле (не более " +
                     std::to_string(f.capacity) + ")");
    }
    auto* p = at(f, f.type);
    if (f.type == PrmType::ShortString) {
      p[0] = static_cast<std::uint8_t>(bytes.size());
      std::memcpy(p + 1, bytes.data(), bytes.size());
    } else {
      if (bytes.find('\0') != std::string::npos) {
        throw PrmError("TReestrPrm." + std::string(f.name) + ": текст содержит нулевой символ");
      }
      std::memcpy(p, bytes.data(), bytes.size());
      p[bytes.size()] = 0;
    }
  }

  // Named accessors, one pair per field of the contract.
  std::int32_t LpuID() const { return getInt(prm::LpuID); }
  void setLpuID(std::int32_t v) { setInt(prm::LpuID, v); }
  double PrsIdentDate() const { return getDouble(prm::PrsIdentDate); }
  void setPrsIdentDate(double v) { setDouble(prm::PrsIdentDate, v); }
  std::string FileName() const { return getText(prm::FileName); }
  void setFileName(std::string_view v) { setText(prm::FileName, v); }
  std::string InsCdList() const { return getText(prm::InsCdList); }
  void setInsCdList(std::string_view v) { setText(prm::InsCdList, v); }
  bool UseInsCdList() const { return getBool(prm::UseInsCdList); }
  void setUseInsCdList(bool v) { setBool(prm::UseInsCdList, v); }
  bool ShowReport() const { return getBool(prm::ShowReport); }
  void setShowReport(bool v) { setBool(prm::ShowReport, v); }
  bool IsShowColBand() const { return getBool(prm::IsShowColBand); }
  void setIsShowColBand(bool v) { setBool(prm::IsShowColBand, v); }
  std::string ResultText() const { return getText(prm::ResultText); }
  void setResultText(std::string_view v) { setText(prm::ResultText, v); }
  double NullRowHeight() const { return getDouble(prm::NullRowHeight); }
  void setNullRowHeight(double v) { setDouble(prm::NullRowHeight, v); }
  std::string OutDir() const { return getText(prm::OutDir); }
  void setOutDir(std::string_view v) { setText(prm::OutDir, v); }
  std::int32_t Period() const { return getInt(prm::Period); }
  void setPeriod(std::int32_t v) { setInt(prm::Period, v); }
  std::int32_t ReeHdID() const { return getInt(prm::ReeHdID); }
  void setReeHdID(std::int32_t v) { setInt(prm::ReeHdID, v); }
  std::string CalcKinds() const { return getText(prm::CalcKinds); }
  void setCalcKinds(std::string_view v) { setText(prm::CalcKinds, v); }
  std::int32_t RoundDiffSum() const { return getInt(prm::RoundDiffSum); }
  void setRoundDiffSum(std::int32_t v) { setInt(prm::RoundDiffSum, v); }
  std::int32_t RoundRowCount() const { return getInt(prm::RoundRowCount); }
  void setRoundRowCount(std::int32_t v) { setInt(prm::RoundRowCount, v); }
  std::int32_t FmtOutID() const { return getInt(prm::FmtOutID); }
  void setFmtOutID(std::int32_t v) { setInt(prm::FmtOutID, v); }
  std::int32_t ReeAccID() const { return getInt(prm::ReeAccID); }
  void setReeAccID(std::int32_t v) { setInt(prm::ReeAccID, v); }
  std::string ReeAccIDList() const { return getText(prm::ReeAccIDList); }
  void setReeAccIDList(std::string_view v) { setText(prm::ReeAccIDList, v); }
  std::uint16_t ReeAccTpCd() const { return getUInt16(prm::ReeAccTpCd); }
  void setReeAccTpCd(std::uint16_t v) { setUInt16(prm::ReeAccTpCd, v); }
  std::string ReportFile() const { return getText(prm::ReportFile); }
  void setReportFile(std::string_view v) { setText(prm::ReportFile, v); }
  std::string RgnCdList() const { return getText(prm::RgnCdList); }
  void setRgnCdList(std::string_view v) { setText(prm::RgnCdList, v); }
  std::int32_t ScaleM() const { return getInt(prm::ScaleM); }
  void setScaleM(std::int32_t v) { setInt(prm::ScaleM, v); }
  std::int32_t ScaleD() const { return getInt(prm::ScaleD); }
  void setScaleD(std::int32_t v) { setInt(prm::ScaleD, v); }
  std::string UslIDList() const { return getText(prm::UslIDList); }
  void setUslIDList(std::string_view v) { setText(prm::UslIDList, v); }
  bool UseBDE() const { return getBool(prm::UseBDE); }
  void setUseBDE(bool v) { setBool(prm::UseBDE, v); }

  // Gives the block the values of the module's own instance: the defaults of the contract and
  // the unread fields (empty strings, 0, -1 and "3.0"). Fields without a default and the bytes
  // between fields are left as they are; offset 0 is never touched.
  void setDefaults() {
    setLpuID(-1);
    setFileName("");
    setInsCdList("");
    setUseInsCdList(false);
    setShowReport(true);
    setIsShowColBand(true);
    setResultText("");
    setPeriod(0);
    setReeHdID(-1);
    setCalcKinds("-1");
    setFmtOutID(-1);
    setReeAccID(-1);
    setReeAccIDList("");
    setReportFile("");
    setRgnCdList("-1");
    setScaleM(100);
    setScaleD(100);
    setUslIDList("-1");
    setUseBDE(false);
    setText(prm::Unused8, "");
    setInt(prm::Unused252, 0);
    setText(prm::Unused9484, "");
    setUInt16(prm::Unused14072, 0xFFFF);  // -1 as a 16-bit integer
    setText(prm::Unused18171, "3.0");
  }

 private:
  std::uint8_t* at(const PrmField& f, PrmType expected) const {
    if (block_ == nullptr) {
      throw PrmError("TReestrPrm." + std::string(f.name) + ": хост не передал блок параметров");
    }
    if (f.type != expected) {
      throw PrmError("TReestrPrm." + std::string(f.name) + ": поле другого типа");
    }
    return block_ + f.offset;
  }
  static std::uint64_t loadLe(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
  static void storeLe(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

  std::uint8_t* block_;
};

}  // namespace reestr
