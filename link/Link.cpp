// device link
