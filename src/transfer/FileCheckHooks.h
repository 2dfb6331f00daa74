#pragma once

namespace transfer {

// Fills the hooks through which the transfer engines use the file checks
// (net/EngineHooks.h): file-type detection by Kakuchoshi::MG_KakuchoshiHanbetu
// and checksum checks by a FileCheck made for each check. Called once at
// start-up; calling it again changes nothing.
void InstallEngineHooks();

} // namespace transfer
