#pragma once

#include "service/FlickrXml.h"

class TFlickr;

// Reads authentication replies into its client's fields (Frob, Token, Perms, UserNsid, UserName,
// FullName). The first frob, token and permission a client reads stay for the client's life.
class TFlickrAuth : public TFlickrXml {
public:
    // Creates the reader for the client whose fields it fills.
    explicit TFlickrAuth(TFlickr* flickr) : Flickr(flickr) {}

    // Reads "user" attributes (each reply overwrites them) and the content of "frob", "token" and "perms"
    // (only into a field that is still empty or not loaded), wherever they stand in the reply.
    void ReadXml() override;

    TFlickr* Flickr; // not owned
};
