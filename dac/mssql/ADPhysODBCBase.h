#pragma once
// The base of the drivers that reach their database through ODBC (unixODBC,
// wide functions). Its links register like any other driver link.

#include "ADPhysIntf.h"

class TADPhysODBCBaseDriverLink : public TADPhysDriverLink {
 public:
  TADPhysODBCBaseDriverLink(UnicodeString aDriverID, TADPhysConnectionFactory aFactory)
      : TADPhysDriverLink(std::move(aDriverID), std::move(aFactory)) {}
};
