#pragma once

/** Points the plug-in's service client at another origin and certificate authority, for a test
    that hosts the bundle and runs the maker's service locally: the bundle's client settings live
    in the bundle, out of the host's reach otherwise. Only code already running in the host's
    process can call it; no file or variable of the environment leads here. The origin must be an
    https address without a path, and the authority a file that exists (none: the system's
    authorities). Returns 1 when the settings were taken, 0 (nothing changed) otherwise. */
extern "C" __attribute__ ((visibility ("default"))) int sonoveil_setServiceOrigin (const char* origin, const char* authorityFile);
