// Resource ids of the programs.
#pragma once

#define IDI_KROMATEX 1
