#pragma once
// The platform's tagged value. Copying a Variant copies its contents.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "DateUtils.h"
#include "Interfaces.h"
#include "SysUtils.h"

// Kind codes, as the platform numbers them. The three custom kinds (BCD, SQL
// time stamp, SQL time interval) get fixed codes of our own.
enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varError = 0x000A,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varUnknown = 0x000D,
  varDecimal = 0x000E,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varUInt64 = 0x0015,
  varFMTBcd = 0x0110,
  varSQLTimeStamp = 0x0111,
  varADSQLTimeInterval = 0x0112,
  varString = 0x0100,
  varUString = 0x0102,
  varArray = 0x2000,
  varByteArray = varArray | varByte,
};

// A BCD decimal, held as canonical decimal text: an optional "-", digits,
// and an optional "." with digits ("-12.50", "0", "123456789012345678.9").
struct TBcd {
  std::string Text;
  friend bool operator==(const TBcd&, const TBcd&) = default;
};

// An SQL time stamp. Fractions are milliseconds. All zero is "blank".
struct TSQLTimeStamp {
  int16_t Year = 0;
  uint16_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  uint32_t Fractions = 0;
  friend bool operator==(const TSQLTimeStamp&, const TSQLTimeStamp&) = default;
};

// An SQL time interval.
struct TADSQLTimeInterval {
  enum class Kind : uint8_t { Full, YearToMonth, DayToSecond } kind = Kind::Full;
  int8_t Sign = 1;
  uint32_t Years = 0, Months = 0, Days = 0, Hours = 0, Minutes = 0, Seconds = 0, Fractions = 0;
  friend bool operator==(const TADSQLTimeInterval&, const TADSQLTimeInterval&) = default;
};

class Variant {
 public:
  Variant() = default;  // Empty

  static Variant Null();
  static Variant FromSmallint(int16_t v);
  static Variant FromInteger(int32_t v);
  static Variant FromSingle(float v);
  static Variant FromDouble(double v);
  // Scaled by 10000, as the platform keeps Currency.
  static Variant FromCurrencyScaled(int64_t v);
  static Variant FromDate(TDateTime v);
  static Variant FromOleStr(UnicodeString v);
  static Variant FromUString(UnicodeString v);
  // 8-bit text (kind String): ANSI text or raw bytes.
  static Variant FromAnsiString(std::string v);
  static Variant FromBoolean(bool v);
  static Variant FromShortInt(int8_t v);
  static Variant FromByte(uint8_t v);
  static Variant FromWord(uint16_t v);
  static Variant FromLongWord(uint32_t v);
  static Variant FromInt64(int64_t v);
  static Variant FromUInt64(uint64_t v);
  static Variant FromBytes(std::vector<uint8_t> v);  // array of Byte
  static Variant FromBcd(TBcd v);
  static Variant FromSQLTimeStamp(TSQLTimeStamp v);
  static Variant FromInterval(TADSQLTimeInterval v);
  static Variant FromInterface(IPtr<IInterface> v);  // kind Unknown
  static Variant FromError(int32_t code);

  TVarType VarType() const { return fType; }
  bool IsEmpty() const { return fType == varEmpty; }
  bool IsNull() const { return fType == varNull; }
  bool IsEmptyOrNull() const { return fType == varEmpty || fType == varNull; }

  // Raw access; each requires the matching kind.
  // Smallint, Integer, ShortInt, Byte, Word, LongWord, Int64, Error, and
  // Currency (scaled by 10000).
  int64_t AsInt64() const { return std::get<int64_t>(fData); }
  uint64_t AsUInt64() const { return std::get<uint64_t>(fData); }
  // Single, Double, Date.
  double AsDouble() const { return std::get<double>(fData); }
  bool AsBoolean() const { return std::get<bool>(fData); }
  // OleStr, UString.
  const UnicodeString& AsUString() const { return std::get<UnicodeString>(fData); }
  // String.
  const std::string& AsAnsiString() const { return std::get<std::string>(fData); }
  const std::vector<uint8_t>& AsBytes() const { return std::get<std::vector<uint8_t>>(fData); }
  const TBcd& AsBcd() const { return std::get<TBcd>(fData); }
  const TSQLTimeStamp& AsSQLTimeStamp() const { return std::get<TSQLTimeStamp>(fData); }
  const TADSQLTimeInterval& AsInterval() const { return std::get<TADSQLTimeInterval>(fData); }
  const IPtr<IInterface>& AsInterface() const { return std::get<IPtr<IInterface>>(fData); }

  bool IsText() const { return fType == varOleStr || fType == varUString || fType == varString; }

  friend bool operator==(const Variant& a, const Variant& b) {
    return a.fType == b.fType && a.fData == b.fData;
  }

 private:
  using Data = std::variant<std::monostate, int64_t, uint64_t, double, bool, UnicodeString, std::string,
                            std::vector<uint8_t>, TBcd, TSQLTimeStamp, TADSQLTimeInterval, IPtr<IInterface>>;
  Variant(TVarType t, Data d) : fType(t), fData(std::move(d)) {}
  TVarType fType = varEmpty;
  Data fData;
};
