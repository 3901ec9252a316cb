# OVERVIEW generator: the attos of every machine, collected machine by machine.


class Configuration():
    BY_MACHINE = {}

    @staticmethod
    def addAtto( machine_name = "NA" , machine_component = "NA" , tag_name = "NA" , data_power = "NA" ):
        Configuration.BY_MACHINE.setdefault(machine_name, []).append(
            {"tag": tag_name, "component": machine_component, "power": number(data_power)})
