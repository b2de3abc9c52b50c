#include "integration/oracle/oracle_connection.h"

#include "integration/ascii_case.h"
#include "integration/oracle/oci_client.h"
#include "integration/oracle/oracle_query.h"

namespace velquor::oracle {

OracleConnection::OracleConnection(OracleDriverLink& link) : link_(link) {}

OracleConnection::~OracleConnection() {
  Close();
  // A query may outlive its connection and must not keep a dangling pointer to it.
  for (OracleQuery* query : queries_) query->connection_ = nullptr;
}

void OracleConnection::ClearParams() { params_.clear(); }

void OracleConnection::AddParam(const std::string& line) { params_.push_back(line); }

void OracleConnection::Open() {
  if (session_) return;
  LoadClientLibrary(link_.TnsDirectory());
  auto session = std::make_unique<Session>(Param("Database"), Param("User_Name"), Param("Password"), call_timeout_,
                                           on_call_returned_);
  const std::lock_guard lock(session_mutex_);
  session_ = std::move(session);
}

void OracleConnection::Close() {
  // Queries let go first, as an open cursor refers to handles that die with the session.
  for (OracleQuery* query : queries_) query->Detach();
  std::unique_ptr<Session> closing;
  {
    const std::lock_guard lock(session_mutex_);
    closing = std::move(session_);
  }
  // Logged off here, outside the lock: a break meanwhile waits for nothing.
}

bool OracleConnection::Connected() const { return session_ != nullptr; }

void OracleConnection::BreakCall() {
  const std::lock_guard lock(session_mutex_);
  if (session_) session_->Break();
}

// The value of the first "name=value" line, the name compared without regard to case.
std::string OracleConnection::Param(const std::string& name) const {
  for (const std::string& line : params_) {
    // The size test keeps the index in range. For "Password=a=b", line[8] is '=' and the value is
    // "a=b".
    if (line.size() > name.size() && line[name.size()] == '=' &&
        EqualsIgnoringCase(std::string_view(line).substr(0, name.size()), name))
      return line.substr(name.size() + 1);
  }
  return {};
}

void SetLoginParams(OracleConnection& connection, const std::string& database,
                    const std::string& user, const std::string& password) {
  // Param takes the first match, so an old line left here would win.
  connection.ClearParams();
  connection.AddParam("Database=" + database);
  connection.AddParam("User_Name=" + user);
  connection.AddParam("Password=" + password);
  connection.AddParam("AuthMode=Normal");
  connection.AddParam("DriverID=Ora");
}

}  // namespace velquor::oracle
