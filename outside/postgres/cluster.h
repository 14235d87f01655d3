// A machine's own database server: a PostgreSQL cluster inside the machine's directory that keeps the
// folder database of an office, made once by `lumaris init --server --database postgresql`, started
// and stopped with the machine's services.
//
// The cluster lies in `database/`, its socket in `run/database/`. The server refuses to run as root, so
// on a machine owned by root the cluster belongs to the server's own system user, which gets the right
// to pass through the machine's directory and its run-time directory and nothing else. Only the folder
// database's role may connect: by the machine's user over the socket, and by its password over TCP.
//
// Any thread may call; a process makes, starts or stops one cluster at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumaris::postgres {

/// What an office's workstations reach over TCP.
struct ClusterAddress {
    std::string host = "127.0.0.1";
    std::uint16_t port = 5432;
};

/// `ADDRESS`, `ADDRESS:PORT` or `[ADDRESS]:PORT`. Nothing when it is neither.
std::optional<ClusterAddress> parseClusterAddress(std::string_view text);

/// The role and the database that the machine keeps its folder databases in.
inline constexpr const char* kClusterRole = "lumaris";
inline constexpr const char* kClusterDatabase = "lumaris";

/// A text for the administrator when something failed, else nothing.
using ClusterProblem = std::optional<std::string>;

/// Whether this machine has a cluster of its own.
bool hasCluster();

/// Makes the cluster and leaves it running, with the role's password set to `password` (kept only as
/// its verifier). Fails when the machine has one.
ClusterProblem makeCluster(const ClusterAddress& address, const std::string& password);

/// The connection that the machine's own processes use: its socket, as the machine's user.
std::string localConnection();

/// Start waits until the server accepts connections, and succeeds when it runs already; a server that
/// was killed recovers on its own. Stop lets running statements end with an error. Both succeed on a
/// machine without a cluster.
ClusterProblem startCluster();
ClusterProblem stopCluster();

} // namespace lumaris::postgres
