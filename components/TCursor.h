#pragma once

// The pointer's shape over a control: the platform's own for its kind, or the arrow.
enum TCursor : int { crDefault = 0, crArrow = -2 };
