// The cloud-storage built-ins: cloud_file_save, cloud_string_save and cloud_synchronise. This
// platform has no cloud service: each checks its arguments and answers the id that the next
// asynchronous request will take, and no cloud event follows. Main thread only.
#pragma once

// Registers the three; the platform family binds them by name.
void Cloud_InitFunctions();
