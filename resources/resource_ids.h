// Resource ids shared by the .rc files and the code.
#pragma once

#define IDI_KIVO 1
#define IDB_BANNER 101
#define IDB_PREVIEW 102
