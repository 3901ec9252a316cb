# DATASHEET generator: helpers shared by the configuration methods.


def describe(component, display_name, description):
    """The description shown for an atto: its own, or its type and name."""
    if description and description != "NA":
        return description
    return component.title() + " " + display_name
