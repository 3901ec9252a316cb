# OVERVIEW generator: the attos of every machine, collected machine by machine.
# The signature lines of the add... methods are in the form UPDATE ALL
# METHODS writes: it keeps them in step with the model and leaves the
# bodies alone.


class Configuration():
    BY_MACHINE = {}

    @staticmethod
    def collect(machine_name, machine_component, tag_name, data_power):
        Configuration.BY_MACHINE.setdefault(machine_name, []).append(
            {"tag": tag_name, "component": machine_component, "power": number(data_power)})

    @staticmethod
    def addInitialize(  machine_name = "NA"  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        pass

    @staticmethod
    def addPump(  machine_name = "NA"  ,  machine_component = "NA"  ,  id_component = "NA"  ,  id_area = "NA"  ,  tag_name = "NA"  ,  tag_area = "NA"  ,  tag_unit_number = "NA"  ,  tag_nickname = "NA"  ,  tag_subunit_number = "NA"  ,  tag_display_name = "NA"  ,  data_power = "NA"  ,  data_voltage = "NA"  ,  data_description = "NA"  ,  data_io_type = "NA"  ,  childs = {}  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        Configuration.collect(machine_name, machine_component, tag_name, data_power)

    @staticmethod
    def addValve(  machine_name = "NA"  ,  machine_component = "NA"  ,  id_component = "NA"  ,  id_area = "NA"  ,  tag_name = "NA"  ,  tag_area = "NA"  ,  tag_unit_number = "NA"  ,  tag_nickname = "NA"  ,  tag_subunit_number = "NA"  ,  tag_display_name = "NA"  ,  data_power = "NA"  ,  data_voltage = "NA"  ,  data_description = "NA"  ,  data_io_type = "NA"  ,  childs = {}  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        Configuration.collect(machine_name, machine_component, tag_name, data_power)

    @staticmethod
    def addMotor(  machine_name = "NA"  ,  machine_component = "NA"  ,  id_component = "NA"  ,  id_area = "NA"  ,  tag_name = "NA"  ,  tag_area = "NA"  ,  tag_unit_number = "NA"  ,  tag_nickname = "NA"  ,  tag_subunit_number = "NA"  ,  tag_display_name = "NA"  ,  data_power = "NA"  ,  data_voltage = "NA"  ,  data_description = "NA"  ,  data_io_type = "NA"  ,  childs = {}  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        Configuration.collect(machine_name, machine_component, tag_name, data_power)

    @staticmethod
    def addFinalize(  machine_name = "NA"  ,  setting_supply_voltage = "NA"  ,  setting_location = "NA"  ): 
        pass
