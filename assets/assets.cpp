// Resources are compiled in through Qt resource files attached to this library.
