// Every hook through which the layers below the runner reach up, installed by its provider: each
// provider's install in the order of the services, lowest first, then the runner's own. The runner runs
// it before anything else; a test runs it when it drives the runner's code.
#pragma once

// Installs every hook. Installing again changes nothing.
void Runner_InstallHooks();
