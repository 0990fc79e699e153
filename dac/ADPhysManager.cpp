/*
 * Keeps a process-wide registry of driver factories behind one mutex and turns a connection string
 * into a new connection from the factory registered for its DriverID. Driver links register a
 * factory at construction and get back a token, which their destructor passes to UnregisterDriver.
 * The same id may be registered several times, and the latest registration still present is used.
 * CreateConnection parses the string before locking, copies the factory under the lock and calls
 * it after releasing the lock.
 */
#include <mutex>
#include <vector>

#include "ADConnDef.h"
#include "ADError.h"
#include "ADPhysIntf.h"

namespace {

class TADPhysManager : public TInterfacedObjectOf<IADPhysManager> {
 public:
  void Activate() override {
    std::lock_guard lock(fLock);
    fState = dmsActive;
  }

  TADPhysManagerState GetState() override {
    std::lock_guard lock(fLock);
    return fState;
  }

  IPtr<IADPhysConnection> CreateConnection(const UnicodeString& aConnectionDef, bool aRequireActive) override {
    // A string without name=value pairs is taken as the name of a stored definition; none are
    // kept, so it raises.
    if (!IsConnectionStringWithPairs(aConnectionDef))
      throw EADException(u"Connection definition \"" + aConnectionDef + u"\" is not found");
    const TADConnectionDefParams params = ParseConnectionString(aConnectionDef);
    const UnicodeString driverId = params.DriverID();
    TADPhysConnectionFactory factory;
    {
      std::lock_guard lock(fLock);
      if (fState != dmsActive) {
        if (aRequireActive) throw EADException(u"The driver manager is not active");
        // Without aRequireActive, the first request activates an inactive manager.
        fState = dmsActive;
      }
      if (driverId.empty()) throw EADException(u"The connection definition has no DriverID");
      const Entry* entry = Find(driverId);
      if (!entry) throw EADException(u"Driver \"" + driverId + u"\" is not registered");
      // A copy, so the entry may be unregistered while the factory runs.
      factory = entry->Factory;
    }
    // Outside the lock: a driver may take its time to build a connection.
    return factory(params);
  }

  uint64_t RegisterDriver(const UnicodeString& aDriverID, TADPhysConnectionFactory aFactory) override {
    std::lock_guard lock(fLock);
    // Tokens start at 1 and never repeat. Registering one id as tokens 1 and 2 makes Find return
    // 2; unregistering 2 brings back 1.
    fEntries.push_back(Entry{aDriverID, std::move(aFactory), ++fLastToken});
    return fLastToken;
  }

  void UnregisterDriver(uint64_t aToken) override {
    std::lock_guard lock(fLock);
    std::erase_if(fEntries, [&](const Entry& e) { return e.Token == aToken; });
  }

  bool IsDriverRegistered(const UnicodeString& aDriverID) override {
    std::lock_guard lock(fLock);
    return Find(aDriverID) != nullptr;
  }

 private:
  struct Entry {
    UnicodeString DriverID;
    TADPhysConnectionFactory Factory;
    uint64_t Token;
  };

  // The latest registration of the id; call with the lock held.
  const Entry* Find(const UnicodeString& aDriverID) const {
    for (auto it = fEntries.rbegin(); it != fEntries.rend(); ++it)
      if (SameTextAZ(it->DriverID, aDriverID)) return &*it;
    return nullptr;
  }

  std::mutex fLock;
  TADPhysManagerState fState = dmsInactive;
  std::vector<Entry> fEntries;
  uint64_t fLastToken = 0;
};

}  // namespace

IPtr<IADPhysManager> ADPhysManager() {
  // Created on the first request; the static reference is dropped at exit,
  // after which the manager lives only as long as a driver link holds it.
  static const IPtr<IADPhysManager> manager(new TADPhysManager);
  return manager;
}

TADPhysDriverLink::TADPhysDriverLink(UnicodeString aDriverID, TADPhysConnectionFactory aFactory)
    : fDriverID(std::move(aDriverID)), fManager(ADPhysManager()) {
  fToken = fManager->RegisterDriver(fDriverID, std::move(aFactory));
}

TADPhysDriverLink::~TADPhysDriverLink() { fManager->UnregisterDriver(fToken); }
