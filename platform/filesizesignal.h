// A process-wide choice both programs make at start: under a file-size limit the default SIGXFSZ
// would end the program in the middle of a scan. Ignored, the write fails with EFBIG instead,
// which the record log counts and reports while the scan goes on.
#pragma once

// Ignores SIGXFSZ unless someone installed a handler of their own, which stays.
void IgnoreFileSizeSignal();
