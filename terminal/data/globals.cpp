#include "terminal/data/globals.h"

bool RecordsLoaded = false;
bool RefTableLoaded = false;
bool SetShown = false;
bool SelectionValid = false;
bool BatchMode = false;

int32_t SelSeries = 0;
int32_t CurSeries = 0;
int32_t SelFirst = 0;
int32_t SelLast = 0;
int32_t SelFirstNumber = 0;
int32_t SelCount = 0;
int32_t SelRecordCount = 0;
int32_t SelInterval = 0;
bool SelUpCast = false;
int32_t SelDeepestIndex = 0;

bool BarPressInMbar = true;
