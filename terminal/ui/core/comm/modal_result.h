#pragma once
// The modal results the detection and communication dialogs end with.

namespace kvui {

// Modal results of the dialogs.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

} // namespace kvui
