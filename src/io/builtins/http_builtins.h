// The HTTP built-ins (http_get, http_get_file, http_post_string, http_request and the two cross-origin
// built-ins of the browser platforms) and the result maps of their events (Other 62).
#pragma once

// Registers the six built-ins, in that order: http_post_string, http_get, http_get_file, http_request,
// http_get_request_crossorigin, http_set_request_crossorigin.
void Http_InitFunctions();
