// QORTUPG: upgrades the server side of an installed machine. It converts the object server's database with
// QORNCONV and then puts the new builds of three server programs in place of the old, after a warning and
// behind a progress dialog, and reports in a box. It refuses while the base services are active, and does
// nothing on a workstation. Target lumaris-upgrade; the base services are compiled in, and it starts them
// only once it knows that nobody else has.
#pragma once

namespace lumaris::setup {

/// The whole program on the calling thread; always 0.
int runUpgrade();

} // namespace lumaris::setup
