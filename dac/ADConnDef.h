#pragma once
// Connection-definition parameters: the key/value pairs a connection string
// sets, keys compared without regard to ASCII case (SameTextAZ of SysUtils.h),
// in order of first setting.
//
// Connection-string syntax (see ParseConnectionString):
//   - tokens separated by ";"; empty tokens are skipped;
//   - "Key=Value" sets Key (text before the first "=") to the rest of the
//     token; blanks around key and value are dropped;
//   - a value that starts with a double quote or an opening brace runs to the
//     matching closing character, ";" included, and loses the enclosing pair
//     ("Password={a;b}" sets Password to a;b); inside braces "}}" stands for
//     one "}", inside quotes "\"\"" for one quote;
//   - a token without "=" sets Database to the whole (trimmed) token;
//   - a later setting of a key replaces the earlier value;
//   - a NUL character anywhere in a key or a value is refused (see
//     ParseConnectionString).
// A string without any "=" is not parsed: it names a stored connection
// definition (the driver manager looks it up).

#include <string_view>
#include <utility>
#include <vector>

#include "SysUtils.h"

// Key names the drivers share.
inline constexpr char16_t kADDriverID[] = u"DriverID";
inline constexpr char16_t kADDatabase[] = u"Database";
inline constexpr char16_t kADUserName[] = u"User_Name";
inline constexpr char16_t kADPassword[] = u"Password";
inline constexpr char16_t kADServer[] = u"Server";
inline constexpr char16_t kADPort[] = u"Port";

class TADConnectionDefParams {
 public:
  // Empty text when the key is absent.
  UnicodeString Value(std::u16string_view aKey) const;
  bool HasValue(std::u16string_view aKey) const;
  // Sets or replaces; a replaced key keeps its place and first spelling.
  void SetValue(std::u16string_view aKey, UnicodeString aValue);
  void Remove(std::u16string_view aKey);
  int Count() const { return static_cast<int>(fItems.size()); }
  // The pairs in order of first setting, keys as first written.
  const std::vector<std::pair<UnicodeString, UnicodeString>>& Items() const { return fItems; }

  UnicodeString DriverID() const { return Value(kADDriverID); }
  UnicodeString Database() const { return Value(kADDatabase); }
  UnicodeString UserName() const { return Value(kADUserName); }
  UnicodeString Password() const { return Value(kADPassword); }

 private:
  std::vector<std::pair<UnicodeString, UnicodeString>> fItems;
};

// True when the text holds "=", i.e. is a list of pairs and not the name of a
// stored connection definition.
bool IsConnectionStringWithPairs(std::u16string_view aText);

// Parses a connection string with "=" by the rules above. A stray quote or
// brace without its closer is taken as ordinary text.
//
// Raises EADException when a key or a value holds a NUL character: the
// client libraries take C strings, so everything after the NUL would be cut
// off and the connection would go to another server or file than the one
// written. The message names the key, never the value (it may be a
// password).
TADConnectionDefParams ParseConnectionString(std::u16string_view aText);
