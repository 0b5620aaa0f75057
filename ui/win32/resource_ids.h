// The identifiers of the window program's resources (quorvel.rc.in).
#pragma once

#define IDI_QUORVEL 1
