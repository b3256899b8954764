// The Matrix session layer of the application; its units live in this folder.
